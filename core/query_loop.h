// The prompt, search and report cycle that every console runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "search_plan.h"

// The seconds between two millisecond tick readings, across the 32-bit wrap.
double ElapsedSeconds(uint32_t start, uint32_t end);

// Prompts on `out`, reads a keyword from `in`, walks `plan` and reports,
// for every keyword, until `in` ends. The closing banner begins with
// `title`. Returns the exit status: 0, or 1 when a write to `out` failed.
int QueryLoop(const SearchPlan& plan, const char* title, FILE* in, FILE* out);
