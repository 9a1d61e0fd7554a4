#include "search_step.h"

#include <cstring>

#include "descramble.h"
#include "platform.h"
#include "search_text.h"
#include "texts.h"

bool ScanPlainCopy(CopyReader* reader, const char* searchText,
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
    if (*resultCount >= stopThreshold) return true;
  }
  return !reader->failed;
}

// Reads `copy` back from its start and prints its matching pieces. False
// when the copy could not be read to its end.
static bool SearchPlainCopy(const SearchStep& step, const char* keyword,
                            char* searchText, int* resultCount, FILE* copy,
                            FILE* out) {
  if (fseek(copy, 0, SEEK_SET) != 0) return false;
  const char* text = keyword;
  if (step.commonVocabulary) {
    ChooseSearchText(keyword, searchText);
    text = searchText;
  }
  CopyReader reader;
  InitCopyReader(&reader, copy);
  return ScanPlainCopy(&reader, text, step.label, step.stopThreshold,
                       resultCount, out);
}

void RunSearchStep(const SearchStep& step, bool clearLeftCopies, const char* keyword,
                   char* searchText, int* resultCount, FILE* out) {
  // A file of this step's own, which no other process can reach: it is
  // written, read back through the same stream and gone once closed. It is
  // made before the data file is opened, so that what it replaces at the
  // shared name (a link to that very data file, say) is not held open by
  // the step.
  PlainCopy copy;
  const bool created = CreatePlainCopy(step.plainCopyName, clearLeftCopies, &copy);

  // Read-only: the data file is never written, and a file the user may read
  // but not write is searched like any other.
  FILE* data = OpenDataFile(step.dataFileName);
  if (data == nullptr) fprintf(out, kOpenFailureMessage, step.dataFileName);
  if (!created) {
    fputs(kCreateFailureMessage, out);
    if (data != nullptr) fclose(data);
    return;
  }
  DescrambleResult result = DescrambleResult::kComplete;
  if (data != nullptr) {
    result = DescrambleFile(data, copy.file, step.key);
    fclose(data);
  }
  // The bytes still in the stream's buffer must reach the file as well.
  if (fflush(copy.file) != 0 && result == DescrambleResult::kComplete)
    result = DescrambleResult::kCopyWriteFailed;

  // A copy that lacks part of its data file is not searched, and one that
  // cannot be read back to its end is reported after what it gave: a search
  // of half a file must not pass for a complete one.
  if (result == DescrambleResult::kDataReadFailed) {
    fprintf(out, kOpenFailureMessage, step.dataFileName);
  } else if (result == DescrambleResult::kCopyWriteFailed ||
             !SearchPlainCopy(step, keyword, searchText, resultCount,
                              copy.file, out)) {
    fputs(kCreateFailureMessage, out);
  }
  ClosePlainCopy(&copy);
}
