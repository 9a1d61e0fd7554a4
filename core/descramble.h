// Turning a stored data file back into its plain GBK text.
#pragma once

#include <cstdio>

#include "scramble_keys.h"

// The plain byte of stored byte `stored` (any value but 0x00 and 0xFF):
// complement, subtract A, complement, add B, each modulo 256.
constexpr unsigned char DescrambleByte(unsigned char stored, ScrambleKey key) {
  unsigned char w = stored;
  w = static_cast<unsigned char>(~w);
  w = static_cast<unsigned char>(w - key.a);
  w = static_cast<unsigned char>(~w);
  w = static_cast<unsigned char>(w + key.b);
  return w;
}

// Reads `data` one byte at a time to its end and writes the plain byte of
// every stored byte to `plainCopy` at once; stored 0x00 and 0xFF are dropped.
// A read error ends it like the end of the file. Both streams stay open.
void DescrambleFile(FILE* data, FILE* plainCopy, ScrambleKey key);
