// quor-mkdata run as a dictionary maintainer runs it: OUTPUT-FILE gets the
// data file only complete, and a run that fails or is refused leaves every
// file in the directory as it was, with no temporary file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "scramble.h"
#include "support.h"
#include "tables.h"

namespace {

// Every case directory starts with these three files.
const std::string kPlain = Repeat("苹果 apple 0123\r\n", 50);  // 850 bytes
const std::string kOld = "an old data file\r\n";

// A byte that the key of data file 2 cannot store.
char Unstorable() {
  for (int c = 0; c < 256; ++c)
    if (ScrambleByte(static_cast<unsigned char>(c), FindScrambleKey(2)) < 0)
      return static_cast<char>(c);
  ADD_FAILURE() << "the key of data file 2 stores every byte";
  return 0;
}

// `plain` as data file 2.
std::string Scrambled(const std::string& plain) {
  std::string stored;
  for (unsigned char c : plain) stored += static_cast<char>(ScrambleByte(c, FindScrambleKey(2)));
  return stored;
}

// The directory's entries by name, marked as `ls -F` marks them: "name@" a
// symbolic link, "name|" a FIFO, "name/" a directory.
std::string Listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) {
    struct stat st {};
    lstat((dir + "/" + name).c_str(), &st);
    const char* mark = S_ISLNK(st.st_mode)    ? "@"
                       : S_ISFIFO(st.st_mode) ? "|"
                       : S_ISDIR(st.st_mode)  ? "/"
                                              : "";
    listing += (listing.empty() ? "" : " ") + name + mark;
  }
  return listing;
}

// Whether the file at `path` holds `bytes`; tells sizes, not the bytes.
testing::AssertionResult Holds(const std::string& path, const std::string& bytes) {
  const std::string actual = ReadFile(path);
  if (actual == bytes) return testing::AssertionSuccess();
  return testing::AssertionFailure() << path << " differs: " << actual.size() << " bytes, "
                                     << bytes.size() << " expected";
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }  // paths without quotes

struct MkdataRun {
  int status;  // -1: killed
  std::string err;
};

MkdataRun RunMkdata(const std::string& dir, const std::string& args, long fileSizeLimit) {
  ScopedTempDir io;  // keeps standard error out of the listing
  std::string command = "cd " + Quoted(dir) + " && ";
  if (fileSizeLimit > 0) command += "prlimit --fsize=" + std::to_string(fileSizeLimit) + " ";
  command += Quoted(ProgramPath("quor-mkdata")) + " " + args + " < /dev/null > /dev/null 2> " +
             Quoted(io.File("err"));
  const int raw = system(command.c_str());
  return {raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(io.File("err"))};
}

constexpr int kCreateMode = -1;  // the mode of a plain create: 0666 & ~umask

struct Case {
  const char* name;
  const char* setUp;    // shell commands run in the directory before
  const char* args;     // of quor-mkdata, run in the directory
  long fileSizeLimit;   // bytes; 0: none
  int status;
  const char* message;  // a part of standard error; "": it is empty
  const char* listing;  // of the directory afterwards (see Listing)
  const char* written;  // the file that holds the new data file; "": none,
                        // and 2.quor still holds kOld
  int mode;             // permission bits of `written`
};

const Case kCases[] = {
    {"an unstorable byte keeps the old output", "", "2 bad.txt", 0, 1, "at offset 2 ",
     "2.quor bad.txt plain.txt", "", 0},
    {"the input as output is refused", "", "2 plain.txt plain.txt", 0, 2, "same file",
     "2.quor bad.txt plain.txt", "", 0},
    {"the input through a hard link is refused", "ln plain.txt hard.txt",
     "2 plain.txt hard.txt", 0, 2, "same file", "2.quor bad.txt hard.txt plain.txt", "", 0},
    {"the input through a symbolic link is refused", "ln -s plain.txt soft.txt",
     "2 plain.txt soft.txt", 0, 2, "same file", "2.quor bad.txt plain.txt soft.txt@", "", 0},
    {"a FIFO as output is refused", "mkfifo fifo", "2 plain.txt fifo", 0, 2,
     "not a regular file", "2.quor bad.txt fifo| plain.txt", "", 0},
    {"a file-size limit keeps the old output", "", "2 plain.txt", 100, 1, "2.quor",
     "2.quor bad.txt plain.txt", "", 0},
    {"a good run replaces the old output, mode and all", "chmod 604 2.quor", "2 plain.txt", 0,
     0, "", "2.quor bad.txt plain.txt", "2.quor", 0604},
    {"a good run creates a readable output", "", "2 plain.txt new.quor", 0, 0, "",
     "2.quor bad.txt new.quor plain.txt", "new.quor", kCreateMode},
    {"a good run writes through a symbolic link", "ln -s 2.quor link.quor",
     "2 plain.txt link.quor", 0, 0, "", "2.quor bad.txt link.quor@ plain.txt", "2.quor", 0644},
};

TEST(Mkdata, OutputIsReplacedOnlyByACompleteDataFile) {
  const mode_t umaskNow = umask(0);
  umask(umaskNow);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    WriteFile(dir.File("plain.txt"), kPlain);
    WriteFile(dir.File("bad.txt"), std::string("ab") + Unstorable() + "cd");
    WriteFile(dir.File("2.quor"), kOld);
    // A known mode, whatever the umask, for the cases that compare it.
    ASSERT_EQ(chmod(dir.File("2.quor").c_str(), 0644), 0);
    if (*c.setUp != '\0') {
      ASSERT_EQ(system(("cd " + Quoted(dir.path()) + " && " + c.setUp).c_str()), 0);
    }

    // A reader on the FIFO, so that a tool that wrongly writes into it does
    // not wait for one forever.
    const int fifo = open(dir.File("fifo").c_str(), O_RDONLY | O_NONBLOCK);

    const MkdataRun run = RunMkdata(dir.path(), c.args, c.fileSizeLimit);
    if (fifo >= 0) close(fifo);

    EXPECT_EQ(run.status, c.status);
    if (*c.message == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(Listing(dir.path()), c.listing);
    EXPECT_TRUE(Holds(dir.File("plain.txt"), kPlain));
    const std::string written = c.written;
    if (written != "2.quor") {
      EXPECT_TRUE(Holds(dir.File("2.quor"), kOld));
    }
    if (written.empty()) continue;
    EXPECT_TRUE(Holds(dir.File(written), Scrambled(kPlain)));
    struct stat st;
    ASSERT_EQ(stat(dir.File(written).c_str(), &st), 0);
    const int mode = c.mode == kCreateMode ? 0666 & ~umaskNow : c.mode;
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode));
  }
}

}  // namespace
