#include "piece_reader.h"

#include <cstring>

void InitCopyReader(CopyReader* reader, FILE* file) {
  reader->file = file;
  reader->pos = 0;
  reader->len = 0;
  reader->ended = false;
  reader->failed = false;
}

// Reads the next block. The first 0x1A ends the data, so the block is cut
// there once, here, and the scan below need not look for it.
static bool Refill(CopyReader* r) {
  if (r->ended) return false;
  r->pos = 0;
  r->len = fread(r->buf, 1, sizeof r->buf, r->file);
  if (const void* end = memchr(r->buf, 0x1A, r->len)) {
    r->len = static_cast<size_t>(static_cast<const unsigned char*>(end) - r->buf);
    r->ended = true;
  } else if (ferror(r->file)) {
    // The bytes delivered before the failure stand; nothing after them is
    // known.
    r->ended = true;
    r->failed = true;
  }
  return r->len > 0;
}

size_t ReadPiece(CopyReader* r, char* line) {
  size_t n = 0;
  while (n < kPieceMax) {
    if (r->pos == r->len && !Refill(r)) {
      // A piece that a failed read cut short is no piece.
      if (r->failed) n = 0;
      break;
    }
    // Copy the run of bytes up to the next line feed or carriage return in
    // one go. memchr scans many bytes a step; a loop that tests every byte
    // here costs more than all of the descrambling.
    const unsigned char* p = r->buf + r->pos;
    size_t limit = r->len - r->pos;
    if (limit > kPieceMax - n) limit = kPieceMax - n;
    const void* lineFeed = memchr(p, '\n', limit);
    size_t i = lineFeed ? static_cast<size_t>(static_cast<const unsigned char*>(lineFeed) - p)
                        : limit;
    if (const void* cr = memchr(p, '\r', i))
      i = static_cast<size_t>(static_cast<const unsigned char*>(cr) - p);
    memcpy(line + n, p, i);
    n += i;
    r->pos += i;
    if (i == limit) continue;

    const unsigned char c = p[i];
    ++r->pos;
    if (c == '\r') {
      // A carriage return counts as a line end only with a line feed behind
      // it, which may lie beyond the bytes read so far.
      if (r->pos == r->len) Refill(r);
      if (r->pos == r->len || r->buf[r->pos] != '\n') {
        line[n++] = '\r';
        continue;
      }
      ++r->pos;
    }
    line[n++] = '\n';
    break;
  }
  line[n] = '\0';
  return n;
}
