/*
 * Compares file identities, splits OUTPUT-FILE's path into directory and name, and prints the
 * messages both systems share; each message that returns a value returns the run's exit status.
 */
#include "output_file.h"

#include <cstdio>

// Both must exist, so two default FileInfo values, whose volume and index are both zero, never
// count as one file.
bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

// The cut follows the last separator, which stays in dir: "a/b.quor" gives "a/" and "b.quor"; a
// path with no separator gives "" and the whole path.
void SplitPath(const std::string& path, const char* separators, Output* out) {
  const size_t cut = path.find_last_of(separators);
  out->dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  out->base = cut == std::string::npos ? path : path.substr(cut + 1);
}

// The directory `dir` (see Output) as a message names it.
static std::string DirForMessage(const std::string& dir) {
  if (dir.empty()) return ".";
  // The trailing separator is dropped unless it follows a drive colon: "out/" becomes "out", while
  // "C:\" stays as it is.
  if (dir.size() > 1 && dir[dir.size() - 2] != ':') return dir.substr(0, dir.size() - 1);
  return dir;
}

void NoTempFile(const std::string& dir, const char* reason, bool denied) {
  fprintf(stderr, "quor-mkdata: cannot create a temporary file in directory %s: %s%s\n",
          DirForMessage(dir).c_str(), reason,
          denied ? "; quor-mkdata must be able to write there" : "");
}

int Refused(const char* outName, const char* reason) {
  fprintf(stderr, "quor-mkdata: %s may not be written: %s\n", outName, reason);
  return 2;
}

int CannotOpen(const char* outName, const char* reason) {
  fprintf(stderr, "quor-mkdata: cannot open %s: %s\n", outName, reason);
  return 1;
}

int NotRegular(const char* outName) {
  // Replacing a device or a FIFO by a data file is never what was meant.
  fprintf(stderr, "quor-mkdata: %s exists and is not a regular file\n", outName);
  return 2;
}

int SameAsInput(const char* inName, const char* outName) {
  fprintf(stderr, "quor-mkdata: %s and %s are the same file\n", inName, outName);
  return 2;
}

int Changed(const char* outName) {
  fprintf(stderr, "quor-mkdata: %s changed meanwhile; it is left as it is\n", outName);
  return 2;
}
