/*
 * Writes and recognizes the names "<stem>.<process>.<step>" that a plain copy takes when it needs
 * a name of its own, so that copies left behind can be told apart from other files.
 */
#include "plain_copy_name.h"

#include <cstdio>
#include <cstring>

bool FormatOwnCopyName(char* out, int size, const char* stem, unsigned long process,
                       unsigned long step) {
  const int length = snprintf(out, static_cast<size_t>(size), "%s.%lu.%lu", stem, process, step);
  // snprintf returns the full length it wanted, so a length equal to size means the ending zero
  // byte was cut off.
  return length >= 0 && length < size;
}

// Skips a dot and 1 to `most` digits at `*at`; false when they are not there.
static bool SkipNumber(const char** at, int most) {
  if (**at != '.') return false;
  ++*at;
  int digits = 0;
  while (**at >= '0' && **at <= '9') {
    ++*at;
    // The check comes after the skip, so an 11th digit in the process part makes the name no copy
    // name.
    if (++digits > most) return false;
  }
  return digits > 0;
}

bool IsOwnCopyName(const char* entry, const char* stem) {
  const size_t length = strlen(stem);
  if (strncmp(entry, stem, length) != 0) return false;
  const char* at = entry + length;
  return SkipNumber(&at, 10) && SkipNumber(&at, 20) && *at == '\0';
}
