// One step of a search plan: descramble a data file into the plain copy,
// print its matching pieces, and let the copy go.
#pragma once

#include <cstdio>

#include "piece_reader.h"
#include "search_plan.h"

// Runs `step` for `keyword`. The common-vocabulary step chooses its search
// text into `searchText` (kSearchTextSize bytes); every other step searches
// for the keyword as typed. Adds 1 to `*resultCount` for every piece printed
// to `out`. Failures are reported on `out` with the open-failure message (a
// data file that cannot be opened or read to its end) and the
// create-failure message (a plain copy that cannot be created, written
// completely or read back); a step that reports one prints no line of that
// file, but for the lines it printed before its copy failed to be read. The
// data file is never written. With `clearLeftCopies`, a step whose copy
// needs a name also removes the copy names that consoles ended in an
// unusual way left beside it (CreatePlainCopy).
void RunSearchStep(const SearchStep& step, bool clearLeftCopies, const char* keyword,
                   char* searchText, int* resultCount, FILE* out);

// Prints every piece of `reader` that contains `searchText` behind `label`
// and counts it, until the data ends or `*resultCount` reaches
// `stopThreshold`. On a terminal a piece printed without a line feed is
// flushed at once. False when a read failed before the end of the data.
bool ScanPlainCopy(CopyReader* reader, const char* searchText,
                   const char* label, int stopThreshold, int* resultCount,
                   FILE* out);
