// Lookups in the key table and the label table by data-file number.
#pragma once

#include "category_labels.h"
#include "scramble_keys.h"

// True for the 35 numbers that have a data file: 0, 2 to 31, 101 to 104.
constexpr bool IsDataFileNumber(int file) {
  return file == 0 || (file >= 2 && file <= 31) || (file >= 101 && file <= 104);
}

// The key of data file `file`; {0, 0} for a number without one.
constexpr ScrambleKey FindScrambleKey(int file) {
  for (const ScrambleKeyEntry& e : kScrambleKeyTable)
    if (e.file == file) return e.key;
  return ScrambleKey{0, 0};
}

// The label of data file `file`; nullptr for a number without one.
constexpr const char* FindCategoryLabel(int file) {
  for (const CategoryLabelEntry& e : kCategoryLabelTable)
    if (e.file == file) return e.label;
  return nullptr;
}

constexpr bool HasScrambleKey(int file) {
  for (const ScrambleKeyEntry& e : kScrambleKeyTable)
    if (e.file == file) return true;
  return false;
}

static_assert(sizeof(kScrambleKeyTable) / sizeof(kScrambleKeyTable[0]) == 35);
static_assert(sizeof(kCategoryLabelTable) / sizeof(kCategoryLabelTable[0]) == 35);
