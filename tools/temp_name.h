// The names of quor-mkdata's temporary files: kTempStem and six letters,
// short in any directory.
#pragma once

#include <cstddef>

constexpr char kTempStem[] = ".quor-mkdata-";
constexpr size_t kTempNameSize = sizeof kTempStem + 6;  // with the NUL
// How many names a run tries before it gives up on the directory.
constexpr int kTempTries = 100;

// A start for the temporary names, different in every run: `process` is the
// process id.
unsigned long long TempSeed(unsigned long long process);

// Writes the next temporary name after `state` into `name` (kTempNameSize
// bytes) and advances `state`.
void NextTempName(unsigned long long* state, char* name);
