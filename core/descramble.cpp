#include "descramble.h"

#include "platform.h"

void DescrambleFile(FILE* data, FILE* plainCopy, ScrambleKey key) {
  for (;;) {
    int c = PlatformGetc(data);
    // EOF is the end of the data or a failed read; either way nothing more
    // can be had from this stream.
    if (c == EOF) return;
    if (c == 0x00 || c == 0xFF) continue;
    PlatformPutc(DescrambleByte(static_cast<unsigned char>(c), key), plainCopy);
  }
}
