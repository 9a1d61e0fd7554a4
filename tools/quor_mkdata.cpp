// quor-mkdata: makes a dictionary data file from plain GBK text.
//
//   quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]
//
// Scrambles every byte of PLAIN-FILE with the key of data file NUMBER and
// writes OUTPUT-FILE (default NUMBER.quor). A plain byte that has no stored
// form under that key is refused, and no output is left behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scramble.h"
#include "tables.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]\n");
    return 2;
  }
  char* end = nullptr;
  const long number = strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || !IsDataFileNumber(static_cast<int>(number)) ||
      !HasScrambleKey(static_cast<int>(number))) {
    fprintf(stderr, "quor-mkdata: %s is not a data-file number (0, 2-31, 101-104)\n",
            argv[1]);
    return 2;
  }
  const ScrambleKey key = FindScrambleKey(static_cast<int>(number));
  char defaultName[32];
  snprintf(defaultName, sizeof defaultName, "%ld.quor", number);
  const char* outName = argc == 4 ? argv[3] : defaultName;

  FILE* in = fopen(argv[2], "rb");
  if (in == nullptr) {
    fprintf(stderr, "quor-mkdata: cannot read %s: %s\n", argv[2], strerror(errno));
    return 1;
  }
  FILE* out = fopen(outName, "wb");
  if (out == nullptr) {
    fprintf(stderr, "quor-mkdata: cannot create %s: %s\n", outName, strerror(errno));
    return 1;
  }
  long offset = 0;
  for (int c; (c = getc(in)) != EOF; ++offset) {
    const int stored = ScrambleByte(static_cast<unsigned char>(c), key);
    if (stored < 0) {
      fprintf(stderr,
              "quor-mkdata: %s: byte 0x%02X at offset %ld cannot be stored "
              "with the key of data file %ld\n",
              argv[2], c, offset, number);
      fclose(out);
      remove(outName);
      return 1;
    }
    putc(stored, out);
  }
  const bool failed = ferror(in) || fclose(out) != 0;
  fclose(in);
  if (failed) {
    fprintf(stderr, "quor-mkdata: writing %s failed\n", outName);
    remove(outName);
    return 1;
  }
  return 0;
}
