// quor-mkdata: makes a dictionary data file from plain GBK text.
//
//   quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]
//
// Scrambles every byte of PLAIN-FILE with the key of data file NUMBER and
// writes OUTPUT-FILE (default NUMBER.quor). A plain byte that has no stored
// form under that key is refused.
//
// OUTPUT-FILE is replaced only where writing into it would be allowed: an
// existing one is first opened for writing, neither truncated nor created,
// and a refusal of that open refuses the run. The data file is written under
// a short temporary name in the directory of the file it replaces (on POSIX
// systems the file that a symbolic link leads to, also one not made yet; on
// Windows the link itself), given what that file has that writing into it
// would keep (its access, group and attributes), and renamed over it only
// when complete, and only while it is still the file that was checked. A run
// that fails or is interrupted leaves OUTPUT-FILE as it was and no temporary
// file.
//
// Exit status: 0 done; 2 what was asked is refused (usage, number, an output
// the user may not write); 1 a failure (a byte that cannot be stored, or of
// the system: no file descriptors, no memory, a failed read or write).
//
// mkdata_system.h holds what each operating system does differently.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mkdata_system.h"
#include "scramble.h"
#include "tables.h"

namespace {

// The data-file number that `text` names, whole: a number beyond int is
// refused before it is narrowed, so that none passes for a smaller one.
// False when `text` names none.
bool ParseDataFileNumber(const char* text, int* number) {
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < 0 || value > INT_MAX) return false;
  *number = static_cast<int>(value);
  return IsDataFileNumber(*number) && HasScrambleKey(*number);
}

// Scrambles `in` into `out`. False, with a message, when a byte cannot be
// stored, `in` cannot be read or `out` cannot be written.
bool WriteScrambled(FILE* in, FILE* out, ScrambleKey key, int number, const char* inName,
                    const char* outName) {
  long offset = 0;
  for (int c; (c = getc(in)) != EOF; ++offset) {
    const int stored = ScrambleByte(static_cast<unsigned char>(c), key);
    if (stored < 0) {
      fprintf(stderr,
              "quor-mkdata: %s: byte 0x%02X at offset %ld cannot be stored "
              "with the key of data file %d\n",
              inName, c, offset, number);
      return false;
    }
    if (putc(stored, out) == EOF) break;
  }
  if (ferror(in)) {
    fprintf(stderr, "quor-mkdata: cannot read %s: %s\n", inName, strerror(errno));
    return false;
  }
  if (ferror(out) || fflush(out) != 0) {
    fprintf(stderr, "quor-mkdata: writing %s failed: %s\n", outName,
            strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

// Gives the written temporary file `out` what the file it replaces had,
// writes it to the disk and closes it. False, with a message, when that
// fails.
bool FinishTemp(FILE* out, const Output& output, const char* outName) {
  if (!CarryOver(out, output, outName)) {
    fclose(out);
    return false;
  }
  // A write error may show only at the sync (a network file system) or
  // the close.
  int error = SyncFile(out) ? 0 : errno != 0 ? errno : EIO;
  if (fclose(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    fprintf(stderr, "quor-mkdata: writing %s failed: %s\n", outName, strerror(error));
    return false;
  }
  return true;
}

// A whole run; returns its exit status.
int Run(int argc, char** argv) {
  // First of all: a file opened while a standard stream is closed would
  // take its number and get what is written to that stream.
  if (!TakeClosedStandardStreams()) return 1;

  // The arguments.
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]\n");
    return 2;
  }
  int number = 0;
  if (!ParseDataFileNumber(argv[1], &number)) {
    fprintf(stderr, "quor-mkdata: %s is not a data-file number (0, 2-31, 101-104)\n",
            argv[1]);
    return 2;
  }
  const ScrambleKey key = FindScrambleKey(number);
  char defaultName[32];
  snprintf(defaultName, sizeof defaultName, "%d.quor", number);
  const char* inName = argv[2];
  const char* outName = argc == 4 ? argv[3] : defaultName;

  // The check of the output.
  FILE* in = fopen(inName, "rb");
  if (in == nullptr) {
    fprintf(stderr, "quor-mkdata: cannot read %s: %s\n", inName, strerror(errno));
    return 1;
  }
  Output output;
  const int refused = CheckOutput(outName, InfoOfStream(in), inName, &output);
  if (refused != 0) return refused;

  // The scrambling, into a temporary file beside the output.
  CatchEndSignals();
  FILE* out = CreateTemp(output, outName);
  if (out == nullptr) return 1;
  bool done = WriteScrambled(in, out, key, number, inName, outName);
  fclose(in);
  if (done) {
    done = FinishTemp(out, output, outName);
  } else {
    fclose(out);
  }
  if (!done) {
    RemoveTemp();
    return 1;
  }

  // The replacement.
  return ReplaceOutput(output, outName);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Paths live in memory of their own.
    RemoveTemp();
    fprintf(stderr, "quor-mkdata: %s\n", strerror(ENOMEM));
    return 1;
  }
}
