#include "search_step.h"

#include <cstring>

#include "descramble.h"
#include "platform.h"
#include "search_text.h"
#include "texts.h"

void ScanPlainCopy(CopyReader* reader, const char* searchText,
                   const char* label, int stopThreshold, int* resultCount,
                   FILE* out) {
  char line[kLineBufferSize];
  while (ReadPiece(reader, line) > 0) {
    // The piece is an argument, never the format: a "%" in the data prints
    // as it is.
    if (strstr(line, searchText) != nullptr) {
      fprintf(out, label, line);
      ++*resultCount;
      // What printed ends at the piece's first zero byte. Without a line
      // feed at its end it would wait in a terminal's line buffer while the
      // next step descrambles its file: put it on screen now.
      const size_t shown = strlen(line);
      if ((shown == 0 || line[shown - 1] != '\n') && IsTerminal(out)) fflush(out);
    }
    if (*resultCount >= stopThreshold) return;
  }
}

void RunSearchStep(const SearchStep& step, const char* keyword,
                   char* searchText, int* resultCount, FILE* out) {
  // A file of this step's own, which no other process can reach: it is
  // written, read back through the same stream and gone once closed. It is
  // made before the data file is opened, so that what it replaces at its
  // name (a link to that very data file, say) is not held open by the step.
  FILE* copy = CreatePlainCopy(step.plainCopyName);

  // Read-only: the data file is never written, and a file the user may read
  // but not write is searched like any other.
  FILE* data = OpenDataFile(step.dataFileName);
  if (data == nullptr) fprintf(out, kOpenFailureMessage, step.dataFileName);
  if (copy == nullptr) {
    fputs(kCreateFailureMessage, out);
    if (data != nullptr) fclose(data);
    return;
  }
  DescrambleResult result = DescrambleResult::kComplete;
  if (data != nullptr) {
    result = DescrambleFile(data, copy, step.key);
    fclose(data);
  }
  // The bytes still in the stream's buffer must reach the file as well.
  if (fflush(copy) != 0 && result == DescrambleResult::kComplete)
    result = DescrambleResult::kCopyWriteFailed;

  // A copy that lacks part of its data file is not searched: a search of
  // half a file would be reported as if it were complete.
  if (result == DescrambleResult::kDataReadFailed) {
    fprintf(out, kOpenFailureMessage, step.dataFileName);
  } else if (result == DescrambleResult::kCopyWriteFailed) {
    fputs(kCreateFailureMessage, out);
  } else if (fseek(copy, 0, SEEK_SET) == 0) {
    const char* text = keyword;
    if (step.commonVocabulary) {
      ChooseSearchText(keyword, searchText);
      text = searchText;
    }
    CopyReader reader;
    InitCopyReader(&reader, copy);
    ScanPlainCopy(&reader, text, step.label, step.stopThreshold, resultCount,
                  out);
  }
  fclose(copy);
}
