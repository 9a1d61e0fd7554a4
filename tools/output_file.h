// The file that quor-mkdata replaces, as its checks see it, and what a run
// says when that file may not or cannot be replaced.
#pragma once

#include <string>

// What the checks before writing need to know of a file.
struct FileInfo {
  bool exists = false;
  bool regular = false;
  unsigned long long volume = 0, index = 0;  // the same pair: the same file
  long owner = -1, group = -1;               // (POSIX)
};

// True when `a` and `b` are one existing file.
bool SameFile(const FileInfo& a, const FileInfo& b);

// The file that the data file replaces, once checked.
struct Output {
  std::string dir;    // its directory: "" the current one, else ending in a separator
  std::string base;   // its name in there
  FileInfo old;       // its owner and group go to the data file; none: a new file
  FileInfo checked;   // what the rename must still replace; none: nothing
};

// Sets out->dir and out->base from `path`, which `separators` divide.
void SplitPath(const std::string& path, const char* separators, Output* out);

// The messages both systems give. Those that return a value return the
// exit status that goes with them: 2 for what the user asked that is
// refused, 1 for a failure of the system.
//
// No temporary file in `dir`; `denied`: as the user may not write there.
void NoTempFile(const std::string& dir, const char* reason, bool denied);
int Refused(const char* outName, const char* reason);
int CannotOpen(const char* outName, const char* reason);
int NotRegular(const char* outName);
int SameAsInput(const char* inName, const char* outName);
int Changed(const char* outName);
