// Helpers shared by the tests: temporary directories, data files made with
// the project's keys, and running a built console as a user would.
#pragma once

#include <string>

// A fresh directory under $TMPDIR (or /tmp), removed with its content.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Writes "<file>.quor" into `dir`: `plain` scrambled with the key of data
// file `file`. Fails the test for a byte the key cannot store.
void WriteDataFile(const std::string& dir, int file, const std::string& plain);

// The path of a built program ("quor", "quortam", ...).
std::string ProgramPath(const std::string& program);

struct ConsoleRun {
  std::string out;  // standard output, raw
  int status;       // exit status, or -1 when the program did not exit
};

struct RunOptions {
  // As user and group 65534 when the tests run as root, so that file
  // permissions apply; as is otherwise. `dir` must let that user in.
  bool unprivileged = false;
  // The size in bytes beyond which no file of the program may grow; 0: none.
  long fileSizeLimit = 0;
};

inline const RunOptions kUnprivileged{true, 0};

// Runs `program` in `dir` with `input` on standard input and TERM scrubbed.
// Standard input and output are kept outside `dir`.
ConsoleRun RunConsole(const std::string& program, const std::string& dir,
                      const std::string& input, const RunOptions& options = {});

// `out` with the seconds of every summary line replaced by "#".
std::string MaskElapsed(const std::string& out);

// The output of one complete query, from the separator after the cleared
// console to the next prompt: header, `body`, summary with `count`, banner.
std::string QueryOutput(const std::string& keyword, const std::string& body,
                        int count, const std::string& title);

// The line `plain` as the common vocabulary ("<普通词汇>") prints it, etc.
std::string Labelled(int file, const std::string& line);
