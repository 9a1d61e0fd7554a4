#include "support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "scramble.h"
#include "tables.h"
#include "texts.h"

namespace {

std::string Setting(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? value : "";
}

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The Unix directory that is the current directory of drive C for runs in
// `dir`: one of its own for every ScopedTempDir, so that parallel tests do
// not meet at the drive-C plain copy. Empty where there is no drive C.
std::string DriveCDir(const std::string& dir) {
  const std::string root = Setting("QUOR_TEST_DRIVE_C");
  return root.empty() ? "" : root + "/" + BaseName(dir);
}

// Text-mode output back to LF line ends. Every LF must have come with its
// CR: a bare one means the stream was not written in text mode.
std::string FromCrlf(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  bool bareLineFeed = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r') && !bareLineFeed) {
      bareLineFeed = true;
      ADD_FAILURE() << "a line feed without a carriage return at byte " << i;
    }
    text += raw[i];
  }
  return text;
}

}  // namespace

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    lines.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return lines;
}

std::string ShellQuoted(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ScopedTempDir::ScopedTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quor-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
  }
  path_ = pattern;
  const std::string driveC = DriveCDir(path_);
  if (!driveC.empty() && mkdir(driveC.c_str(), 0755) != 0 && errno != EEXIST) {
    ADD_FAILURE() << "cannot make " << driveC << ": " << strerror(errno);
  }
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // A test may have taken the write bit away; give it back to clean up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
  const std::string driveC = DriveCDir(path_);
  if (!driveC.empty()) std::filesystem::remove_all(driveC, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void WriteDataFile(const std::string& dir, int file, const std::string& plain) {
  ASSERT_TRUE(HasScrambleKey(file)) << "no key for data file " << file;
  const ScrambleKey key = FindScrambleKey(file);
  std::string stored;
  stored.reserve(plain.size());
  for (unsigned char c : plain) {
    const int s = ScrambleByte(c, key);
    ASSERT_GE(s, 0) << "data file " << file << " cannot store byte " << int(c);
    stored.push_back(static_cast<char>(s));
  }
  WriteFile(dir + "/" + std::to_string(file) + ".quor", stored);
}

FILE* FailingReader(const std::string& bytes) {
  struct Source {
    std::string data;
    size_t at;
  };
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buf, size_t size) -> ssize_t {
    Source* s = static_cast<Source*>(cookie);
    if (s->at == s->data.size()) {
      errno = EIO;
      return -1;
    }
    const size_t n = std::min(size, s->data.size() - s->at);
    memcpy(buf, s->data.data() + s->at, n);
    s->at += n;
    return static_cast<ssize_t>(n);
  };
  io.close = [](void* cookie) {
    delete static_cast<Source*>(cookie);
    return 0;
  };
  return fopencookie(new Source{bytes, 0}, "rb", io);
}

std::string ProgramPath(const std::string& program) {
  std::string dir = Setting("QUOR_TEST_BIN_DIR");
  if (dir.empty()) dir = QUOR_BIN_DIR;
  return dir + "/" + program + Setting("QUOR_TEST_EXE_SUFFIX");
}

std::string DriveCPlainCopyPath(const std::string& dir) {
  const std::string driveC = DriveCDir(dir);
  return driveC.empty() ? dir + "/c:Temp_Test_Kestrow.wox"
                        : driveC + "/Temp_Test_Kestrow.wox";
}

bool CanInjectFaults() {
  static const bool can =
      !UnderWine() && system("strace -o /dev/null true > /dev/null 2>&1") == 0;
  return can;
}

std::string UnderStrace(const std::string& options) {
  // LeakSanitizer cannot work in a traced process and fails its exit.
  return "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace " + options;
}

std::string WithoutUnnamedFiles(const std::string& dir) {
  // Only calls on `dir` itself: the creation of an unnamed file there.
  return UnderStrace("-o /dev/null -e trace=openat -e inject=openat:error=EOPNOTSUPP -P " +
                     ShellQuoted(dir));
}

bool UnderWine() { return !Setting("QUOR_TEST_LAUNCHER").empty(); }

std::string ConsoleCommand(const std::string& program, const std::string& dir,
                           const std::string& io, const std::string& in,
                           const std::string& out, const RunOptions& options) {
  std::string path = ProgramPath(program);
  std::string command = "env -u TERM";
  const std::string driveC = DriveCDir(dir);
  if (!driveC.empty()) {
    mkdir(driveC.c_str(), 0755);  // for a `dir` that is no ScopedTempDir
    // Windows keeps the current directory of each drive in a hidden
    // variable of the environment, "=C:" for drive C.
    command += " " + ShellQuoted("=C:=C:\\" + BaseName(dir));
  }
  if (options.fileSizeLimit > 0)
    command += " prlimit --fsize=" + std::to_string(options.fileSizeLimit);
  // Wine runs its programs as the owner of its prefix, so there the console
  // runs as the tests do.
  if (options.unprivileged && geteuid() == 0 && !UnderWine()) {
    // The build tree may lie where that user cannot reach (under /root).
    const std::string copy = io + "/" + BaseName(path);
    std::error_code failed;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::skip_existing, failed);
    EXPECT_FALSE(failed) << "cannot copy " << path << ": " << failed.message();
    EXPECT_EQ(chmod(io.c_str(), 0755), 0);
    path = copy;
    command += " setpriv --reuid=65534 --regid=65534 " +
               (options.group < 0 ? std::string("--clear-groups")
                                  : "--groups=" + std::to_string(options.group));
  }
  if (!options.wrapper.empty()) command += " " + options.wrapper;
  const std::string launcher = Setting("QUOR_TEST_LAUNCHER");
  if (!launcher.empty()) command += " " + ShellQuoted(launcher);
  return command + " " + ShellQuoted(path) + " < " + ShellQuoted(in) + " > " + ShellQuoted(out);
}

int StartConsole(const std::string& program, const std::string& dir, const std::string& io,
                 const std::string& in, int outFd, unsigned mask) {
  // Every command of the line execs the next, so the shell's process
  // becomes the console's.
  const std::string command = "cd " + ShellQuoted(dir) + " && exec " +
                              ConsoleCommand(program, dir, io, in, "/dev/stdout");
  const pid_t pid = fork();
  if (pid != 0) {
    // Here as well as in the child: the group is there as soon as this
    // returns, whichever of the two runs first.
    if (pid > 0) setpgid(pid, pid);
    return pid;
  }
  if (dup2(outFd, STDOUT_FILENO) < 0) _exit(127);
  setpgid(0, 0);
  umask(mask);
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

int EndConsole(int console, int signal) {
  kill(-console, signal);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(console, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the console did not end";
      kill(console, SIGKILL);
      waitpid(console, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(-console, SIGKILL);  // nothing of the group may outlive the test
  return status;
}

std::string ComparableOutput(const std::string& raw) {
  return Setting("QUOR_TEST_CRLF") == "1" ? FromCrlf(raw) : raw;
}

ConsoleRun RunConsole(const std::string& program, const std::string& dir,
                      const std::string& input, const RunOptions& options) {
  ScopedTempDir io;
  WriteFile(io.File("stdin"), input);
  // A console that hangs fails its test instead of stopping the suite.
  const std::string command =
      "cd " + ShellQuoted(dir) + " && timeout -k 10 120 " +
      ConsoleCommand(program, dir, io.path(), io.File("stdin"), io.File("stdout"), options);
  const int raw = system(command.c_str());
  ConsoleRun run{"", -1, ReadFile(io.File("stdout"))};
  run.out = ComparableOutput(run.raw);
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  return run;
}

std::string WithOutputLineEnds(const std::string& text) {
  if (Setting("QUOR_TEST_CRLF") != "1") return text;
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

std::string MaskElapsed(const std::string& out) {
  static const std::string kMark = "耗时:";
  std::string masked = out;
  for (size_t at = masked.find(kMark); at != std::string::npos;
       at = masked.find(kMark, at + 1)) {
    const size_t from = at + kMark.size();
    size_t to = from;
    while (to < masked.size() && (isdigit(static_cast<unsigned char>(masked[to])) ||
                                  masked[to] == '.'))
      ++to;
    masked.replace(from, to - from, "#");
  }
  return masked;
}

std::string QueryOutput(const std::string& keyword, const std::string& body,
                        int count, const std::string& title) {
  char header[512];
  snprintf(header, sizeof header, kQueryHeader, keyword.c_str());
  char summary[128];
  snprintf(summary, sizeof summary, kSummaryLine, count, 0.0);
  return kSeparatorLine + std::string(header) + body + MaskElapsed(summary) +
         title + kBannerAfterTitle + kSeparatorLine + kQueryPrompt;
}

std::string Labelled(int file, const std::string& line) {
  char text[1024];
  snprintf(text, sizeof text, FindCategoryLabel(file), line.c_str());
  return text;
}

std::string Repeat(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

std::string Numbered(const std::string& stem, int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += stem + std::to_string(i) + "\n";
  return s;
}

std::string LabelledEach(int file, const std::string& lines) {
  std::string out;
  size_t from = 0;
  while (from < lines.size()) {
    size_t to = lines.find('\n', from);
    to = to == std::string::npos ? lines.size() : to + 1;
    out += Labelled(file, lines.substr(from, to - from));
    from = to;
  }
  return out;
}

std::string OpenFailure(int file) {
  char text[128];
  snprintf(text, sizeof text, kOpenFailureMessage, (std::to_string(file) + ".quor").c_str());
  return text;
}

std::string Dialogue(const std::string& title, const std::vector<Query>& queries) {
  std::string out = kQueryPrompt;
  for (const Query& q : queries) out += QueryOutput(q.keyword, q.body, q.count, title);
  return out;
}
