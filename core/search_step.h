// One step of a search plan: descramble a data file into the plain copy,
// print its matching pieces, delete the copy.
#pragma once

#include <cstdio>

#include "piece_reader.h"
#include "search_plan.h"

// Runs `step` for `keyword`. The common-vocabulary step chooses its search
// text into `searchText` (kSearchTextSize bytes); every other step searches
// for the keyword as typed. Adds 1 to `*resultCount` for every piece printed
// to `out`. Failures are reported on `out` with the open-failure and
// create-failure messages; the data file is never written. The plain-copy
// lock (platform.h) is held from the creation of the copy to its deletion.
void RunSearchStep(const SearchStep& step, const char* keyword,
                   char* searchText, int* resultCount, FILE* out);

// Prints every piece of `reader` that contains `searchText` behind `label`
// and counts it, until the data ends or `*resultCount` reaches
// `stopThreshold`.
void ScanPlainCopy(CopyReader* reader, const char* searchText,
                   const char* label, int stopThreshold, int* resultCount,
                   FILE* out);
