// Scrambling plain bytes into the stored form of a data file: the inverse
// of DescrambleByte.
#pragma once

#include "scramble_keys.h"

// The stored byte whose plain byte under `key` is `plain`, or -1 when the
// stored form would be 0x00 or 0xFF, which the consoles drop.
constexpr int ScrambleByte(unsigned char plain, ScrambleKey key) {
  unsigned char w = plain;
  w = static_cast<unsigned char>(w - key.b);
  w = static_cast<unsigned char>(~w);
  w = static_cast<unsigned char>(w + key.a);
  w = static_cast<unsigned char>(~w);
  return w == 0x00 || w == 0xFF ? -1 : w;
}
