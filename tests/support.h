// Helpers shared by the tests: temporary directories, data files made with
// the project's keys, and running a built console as a user would.
//
// The consoles under test are this build's, unless the environment says
// otherwise (tests/CMakeLists.txt sets these for the Windows programs):
//   QUOR_TEST_BIN_DIR     the directory of the programs
//   QUOR_TEST_EXE_SUFFIX  appended to a program's name, e.g. ".exe"
//   QUOR_TEST_LAUNCHER    the program that runs them, e.g. wine64
//   QUOR_TEST_CRLF        "1": their standard output has CR LF line ends
//   QUOR_TEST_DRIVE_C     the Unix directory of their drive C
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its content
// (and with its drive-C directory, see DriveCPlainCopyPath).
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

// A stream of `bytes` whose reads fail (EIO) once the bytes are used up.
FILE* FailingReader(const std::string& bytes);

// The path of a built program ("quor", "quortam", ...).
std::string ProgramPath(const std::string& program);

// Where a console run in `dir` (a ScopedTempDir's path) puts its drive-C
// plain copy "c:Temp_Test_Kestrow.wox": in a system without drive letters,
// a file of that very name in `dir`; under QUOR_TEST_DRIVE_C, the file
// Temp_Test_Kestrow.wox in the directory that RunConsole makes the current
// directory of drive C for runs in `dir`.
std::string DriveCPlainCopyPath(const std::string& dir);

struct ConsoleRun {
  std::string out;  // standard output, its line ends turned back into LF
  int status;       // exit status, or -1 when the program did not exit
  std::string raw;  // standard output as written
};

struct RunOptions {
  // As user and group 65534 when the tests run as root, so that file
  // permissions apply; as is otherwise. `dir` must let that user in.
  bool unprivileged = false;
  // The size in bytes beyond which no file of the program may grow; 0: none.
  long fileSizeLimit = 0;
  // A command that runs the program, e.g. strace with its options; shell
  // words, put in front of the program's path.
  std::string wrapper;
  // With `unprivileged`: a group that user is also a member of; -1: none.
  int group = -1;
};

inline const RunOptions kUnprivileged{true, 0, ""};

// Runs `program` in `dir` with `input` on standard input and TERM scrubbed.
// With CR LF output, a line feed without its carriage return fails the test.
// Standard input and output are kept outside `dir`. A console still running
// after two minutes is ended (status 124).
ConsoleRun RunConsole(const std::string& program, const std::string& dir,
                      const std::string& input, const RunOptions& options = {});

// The shell command that runs `program` as RunConsole does (to be run in
// `dir`), with standard input from `in` and standard output to `out`; `io`
// is a scratch directory for the run.
std::string ConsoleCommand(const std::string& program, const std::string& dir,
                           const std::string& io, const std::string& in,
                           const std::string& out, const RunOptions& options = {});

// Starts `program` in `dir` in the background as ConsoleCommand runs it,
// with standard input from `in`, standard output on the open descriptor
// `outFd` and a umask of `mask`, in a process group of its own, as in a
// console window of its own. Returns the process id of the console itself
// (no shell stays between), which is also the group's, or -1.
int StartConsole(const std::string& program, const std::string& dir, const std::string& io,
                 const std::string& in, int outFd, unsigned mask);

// Sends `signal` to the whole group of `console` (from StartConsole), as
// Ctrl-C or a closed window sends it, and waits for the console to end:
// at most 30 seconds, else the test fails and it is killed. Then nothing of
// its group is left. Returns its wait status.
int EndConsole(int console, int signal);

// True when strace can run the consoles under test here, to inject faults
// into their system calls: Linux programs, and a system that lets it trace.
bool CanInjectFaults();

// A RunOptions wrapper that runs a console under strace with `options`.
std::string UnderStrace(const std::string& options);

// A RunOptions wrapper under which a console run in `dir` finds that the
// file system there has no unnamed files (O_TMPFILE), as on some network
// file systems.
std::string WithoutUnnamedFiles(const std::string& dir);

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// `s` quoted for the shell.
std::string ShellQuoted(const std::string& s);

// Standard output as the tests compare it: line ends turned back into LF
// where the consoles write CR LF.
std::string ComparableOutput(const std::string& raw);

// True when the consoles under test are the Windows programs run by Wine.
bool UnderWine();

// `text` with the line ends that the consoles' standard output has: every
// LF as CR LF under QUOR_TEST_CRLF, unchanged otherwise.
std::string WithOutputLineEnds(const std::string& text);

// `out` with the seconds of every summary line replaced by "#".
std::string MaskElapsed(const std::string& out);

// The output of one complete query, from the separator after the cleared
// console to the next prompt: header, `body`, summary with `count`, banner.
std::string QueryOutput(const std::string& keyword, const std::string& body,
                        int count, const std::string& title);

struct Query {
  std::string keyword, body;
  int count;
};

// The whole output of a console titled `title` that answers `queries` and
// then meets the end of its input.
std::string Dialogue(const std::string& title, const std::vector<Query>& queries);

// The line `plain` as the common vocabulary ("<普通词汇>") prints it, etc.
std::string Labelled(int file, const std::string& line);

// The data files of quor, in the order it searches them.
constexpr int kQuorPlan[] = {0,  101, 102, 103, 104, 2,  3,  4,  5,  6,  7,  8,
                             9,  10,  11,  12,  13,  14, 15, 16, 17, 18, 19, 20,
                             21, 22,  23,  24,  25,  26, 27, 28, 29, 30, 31};

// `line` repeated `times` times.
std::string Repeat(const std::string& line, int times);
// Lines stem+from to stem+to, each with a line feed.
std::string Numbered(const std::string& stem, int from, int to);
// Every line of `lines` behind the label of data file `file`.
std::string LabelledEach(int file, const std::string& lines);
// The open-failure message for data file `file`.
std::string OpenFailure(int file);
