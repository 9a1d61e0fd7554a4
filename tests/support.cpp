#include "support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scramble.h"
#include "tables.h"
#include "texts.h"

ScopedTempDir::ScopedTempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quor-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << strerror(errno);
  }
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // A test may have taken the write bit away; give it back to clean up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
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

std::string ProgramPath(const std::string& program) {
  return std::string(QUOR_BIN_DIR) + "/" + program;
}

ConsoleRun RunConsole(const std::string& program, const std::string& dir,
                      const std::string& input, const RunOptions& options) {
  ScopedTempDir io;
  WriteFile(io.File("stdin"), input);
  std::string path = ProgramPath(program);
  std::string command = "cd '" + dir + "' && env -u TERM";
  if (options.fileSizeLimit > 0)
    command += " prlimit --fsize=" + std::to_string(options.fileSizeLimit);
  if (options.unprivileged && geteuid() == 0) {
    // The build tree may lie where that user cannot reach (under /root).
    const std::string copy = io.File(program);
    std::error_code failed;
    std::filesystem::copy_file(path, copy, failed);
    EXPECT_FALSE(failed) << "cannot copy " << path << ": " << failed.message();
    EXPECT_EQ(chmod(io.path().c_str(), 0755), 0);
    path = copy;
    command += " setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  command += " '" + path + "' < '" + io.File("stdin") + "' > '" + io.File("stdout") + "'";
  const int raw = system(command.c_str());
  ConsoleRun run{ReadFile(io.File("stdout")), -1};
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  return run;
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
