#include "piece_reader.h"

#include <cstring>

void InitCopyReader(CopyReader* reader, FILE* file) {
  reader->file = file;
  reader->pos = 0;
  reader->len = 0;
  reader->ended = false;
}

static bool Refill(CopyReader* r) {
  r->pos = 0;
  r->len = fread(r->buf, 1, sizeof r->buf, r->file);
  if (r->len == 0 && ferror(r->file)) clearerr(r->file);
  return r->len > 0;
}

size_t ReadPiece(CopyReader* r, char* line) {
  size_t n = 0;
  while (!r->ended && n < kPieceMax) {
    if (r->pos == r->len && !Refill(r)) break;
    // Copy the run of ordinary bytes in one go.
    const unsigned char* p = r->buf + r->pos;
    size_t limit = r->len - r->pos;
    if (limit > kPieceMax - n) limit = kPieceMax - n;
    size_t i = 0;
    while (i < limit && p[i] != '\n' && p[i] != '\r' && p[i] != 0x1A) ++i;
    memcpy(line + n, p, i);
    n += i;
    r->pos += i;
    if (i == limit) continue;

    const unsigned char c = p[i];
    ++r->pos;
    if (c == 0x1A) {
      r->ended = true;
      break;
    }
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
