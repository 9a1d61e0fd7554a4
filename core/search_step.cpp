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
    }
    if (*resultCount >= stopThreshold) return;
  }
}

// Read-only: the data file is never written, and a file the user may read
// but not write is searched like any other. Where a directory opens as a
// file (Linux), its first read fails: it is a file that cannot be read.
static FILE* OpenDataFile(const char* name) {
  FILE* data = fopen(name, "rb");
  if (data == nullptr) return nullptr;
  const int first = getc(data);
  if (first == EOF && ferror(data)) {
    fclose(data);
    return nullptr;
  }
  if (first != EOF) ungetc(first, data);
  return data;
}

void RunSearchStep(const SearchStep& step, const char* keyword,
                   char* searchText, int* resultCount, FILE* out) {
  FILE* data = OpenDataFile(step.dataFileName);
  if (data == nullptr) fprintf(out, kOpenFailureMessage, step.dataFileName);

  // Other consoles in this directory use the same name: one at a time.
  const PlainCopyLock lock = LockPlainCopy(step.plainCopyName);
  FILE* writer = fopen(step.plainCopyName, "wb+");
  if (writer == nullptr) {
    UnlockPlainCopy(lock);
    // Whatever lies under the plain copy's name now is not this file's text.
    fputs(kCreateFailureMessage, out);
    if (data != nullptr) fclose(data);
    return;
  }
  if (data != nullptr) {
    DescrambleFile(data, writer, step.key);
    fclose(data);
  }
  fclose(writer);

  FILE* copy = fopen(step.plainCopyName, "rb");
  if (copy != nullptr) {
    const char* text = keyword;
    if (step.commonVocabulary) {
      ChooseSearchText(keyword, searchText);
      text = searchText;
    }
    CopyReader reader;
    InitCopyReader(&reader, copy);
    ScanPlainCopy(&reader, text, step.label, step.stopThreshold, resultCount,
                  out);
    fclose(copy);
  }
  remove(step.plainCopyName);
  UnlockPlainCopy(lock);
}
