// Reading a plain copy back as text, in pieces of at most 254 bytes.
//
// The reader applies the text rules itself, the same on every platform:
// a carriage return directly followed by a line feed is delivered as the
// line feed alone, every other carriage return stays, and the first 0x1A
// ends the data. Every other byte, 0x00 included, is delivered unchanged.
#pragma once

#include <cstddef>
#include <cstdio>

// Bytes in one piece, not counting its zero byte.
constexpr size_t kPieceMax = 254;
// The line buffer that receives a piece and its zero byte.
constexpr size_t kLineBufferSize = 256;

struct CopyReader {
  FILE* file;       // opened in binary mode; the reader does the translation
  size_t pos;       // next byte of buf to deliver
  size_t len;       // bytes held in buf
  bool ended;       // nothing more is read: a 0x1A ended the data in buf,
                    // or a read failed
  bool failed;      // a read failed before the end of the data
  unsigned char buf[1 << 16];
};

// Prepares `reader` to read `file` from its current position.
void InitCopyReader(CopyReader* reader, FILE* file);

// Reads the next piece into `line` (kLineBufferSize bytes) and ends it with
// a zero byte. A piece ends after a line feed (which it keeps), at its 254th
// byte, or where the data ends. Returns the number of bytes taken; 0 means
// the data has ended. A failed read ends the data after the bytes it
// delivered and sets `failed`; the piece that it cut short is dropped.
size_t ReadPiece(CopyReader* reader, char* line);
