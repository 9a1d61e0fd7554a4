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

// How a descrambling ended.
enum class DescrambleResult {
  kComplete,         // every stored byte was read and its plain byte written
  kDataReadFailed,   // a read of the data file failed part-way
  kCopyWriteFailed,  // a write to the plain copy failed (a full disk, say)
};

// Reads `data` one byte at a time to its end and writes the plain byte of
// every stored byte to `plainCopy` at once; stored 0x00 and 0xFF are dropped.
// Stops at the first failed read or write: the plain copy then lacks part
// of the file. Bytes may still be in `plainCopy`'s buffer; the caller's
// flush tells whether they reach the file. Both streams stay open.
DescrambleResult DescrambleFile(FILE* data, FILE* plainCopy, ScrambleKey key);
