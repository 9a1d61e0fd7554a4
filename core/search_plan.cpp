/*
 * Builds the parts of a search plan: zero-filled data-file names, and steps whose key and label
 * come from the tables by file number.
 */
#include "search_plan.h"

#include <cstdio>
#include <cstring>

#include "tables.h"

void FillDataFileName(char* name, int file) {
  memset(name, 0, kDataFileNameSize);
  snprintf(name, kDataFileNameSize, "%d.quor", file);
}

SearchStep MakeSearchStep(int file, const char* dataFileName,
                          const char* plainCopyName) {
  const bool common = file == 0;
  // A number missing from the tables yields key {0, 0} and a null label.
  return SearchStep{dataFileName,
                    FindScrambleKey(file),
                    FindCategoryLabel(file),
                    plainCopyName,
                    common,
                    common ? kCommonVocabularyLimit : kQueryLimit};
}
