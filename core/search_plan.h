// The steps a console walks for every keyword, and the fixed sizes and
// limits they share.
#pragma once

#include "scramble_keys.h"

// The common-vocabulary step prints at most this many lines.
constexpr int kCommonVocabularyLimit = 20;
// A query prints at most this many lines over all its steps.
constexpr int kQueryLimit = 200;

// The keyword buffer: a keyword of at most 51 bytes and its zero byte.
constexpr int kKeywordSize = 52;
constexpr int kKeywordMax = kKeywordSize - 1;
// The longest search text is the boundary pattern of the longest keyword:
// a bar, 51 bytes, a bar and the zero byte.
constexpr int kSearchTextSize = kKeywordMax + 3;
// Name buffers of the data files ("101.quor" and its zero bytes).
constexpr int kDataFileNameSize = 20;

// Where a step descrambles its data file before scanning it. The drive-C
// form is used by the all-domain console's steps for files 101 to 104; where
// there are no drive letters it is simply a file of that name here.
constexpr char kPlainCopyName[] = "Temp_Test_Kestrow.wox";
constexpr char kDriveCPlainCopyName[] = "c:Temp_Test_Kestrow.wox";

struct SearchStep {
  const char* dataFileName;   // e.g. "0.quor", relative to the current directory
  ScrambleKey key;
  const char* label;          // printf format ending in its one "%s"
  const char* plainCopyName;
  bool commonVocabulary;      // searches the chosen search text, not the keyword
  int stopThreshold;          // the scan ends once the result count reaches it
};

struct SearchPlan {
  const SearchStep* steps;
  int count;
};

// Writes "<file>.quor" into `name` (kDataFileNameSize bytes), zero-filled.
void FillDataFileName(char* name, int file);

// The step for data file `file` with its key and label from the tables.
// File 0 is the common-vocabulary step; every other file searches for the
// keyword as typed and stops at kQueryLimit.
SearchStep MakeSearchStep(int file, const char* dataFileName,
                          const char* plainCopyName);
