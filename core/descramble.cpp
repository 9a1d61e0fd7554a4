/*
 * Streams a stored data file into its plain copy one byte at a time, dropping stored 0x00 and 0xFF
 * and stopping at the first failed read or write.
 */
#include "descramble.h"

#include "platform.h"

DescrambleResult DescrambleFile(FILE* data, FILE* plainCopy, ScrambleKey key) {
  for (;;) {
    const int c = PlatformGetc(data);
    if (c == EOF) return ferror(data) ? DescrambleResult::kDataReadFailed
                                      : DescrambleResult::kComplete;
    if (c == 0x00 || c == 0xFF) continue;
    if (PlatformPutc(DescrambleByte(static_cast<unsigned char>(c), key), plainCopy) == EOF)
      return DescrambleResult::kCopyWriteFailed;
  }
}
