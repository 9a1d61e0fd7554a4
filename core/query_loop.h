// The prompt, search and report cycle that every console runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "search_plan.h"

// The seconds between two millisecond tick readings, across the 32-bit wrap.
double ElapsedSeconds(uint32_t start, uint32_t end);

// Prompts on `out`, reads a keyword from `in`, walks `plan` and reports,
// for every keyword, until `in` ends. The closing banner begins with
// `title`. Returns the exit status: 0 at the end of `in`; 1, at the end of
// the query at the latest, once a write to `out` has failed, or when `in`
// cannot be read.
int QueryLoop(const SearchPlan& plan, const char* title, FILE* in, FILE* out);
