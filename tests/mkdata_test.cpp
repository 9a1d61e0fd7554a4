// quor-mkdata run as a dictionary maintainer runs it: OUTPUT-FILE gets the
// data file only complete and only where writing into it would be allowed,
// and a run that fails, is refused or is interrupted leaves every file in the
// directory as it was, with no temporary file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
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
// symbolic link, "name|" a FIFO, "name/" a directory, followed by the
// entries of that directory ("name/entry").
std::string Listing(const std::string& dir, const std::string& prefix = "") {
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
    listing += (listing.empty() ? "" : " ") + prefix + name + mark;
    if (S_ISDIR(st.st_mode)) {
      const std::string inside = Listing(dir + "/" + name, prefix + name + "/");
      if (!inside.empty()) listing += " " + inside;
    }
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

// The user that runs quor-mkdata in a case.
enum Runner {
  kTester,          // the user the tests run as
  kUser,            // an ordinary user who owns the directory and its files:
                    // uid 65534 when the tests run as root, the tests' user else
  kUserBesideRoot,  // as kUser, beside files that setUp gives to root
  kRootOverLinks,   // root, with fs.protected_symlinks=1
  kGroupMember,     // uid 65534, a member of group kGroup, beside files that
                    // setUp gives to root (needs root)
};

// A group of no user's own.
constexpr int kGroup = 4243;

// What a case needs beyond its runner; it is skipped without.
enum Needs : unsigned {
  kNeedsRoot = 1,    // chown in setUp
  kNeedsAcl = 2,     // ACLs and user attributes in the case directory
  kNeedsStrace = 4,  // faults injected into quor-mkdata's system calls
};

// What a case compares of 2.quor before and after, as getfacl and getfattr
// show it: its owner, group, ACL and extended attributes.
enum Kept {
  kUnchecked,
  kEverything,
  kAllButOwner,  // which is then the runner
};

struct Case {
  const char* name;
  Runner runner;
  const char* setUp;    // shell commands run in the directory before
  std::string args;     // of quor-mkdata, run in the directory; redirections
                        // here come after those of the run
  long fileSizeLimit;   // bytes; 0: none
  int status;           // -SIGNAL: the run is sent SIGNAL once its temporary
                        // file shows, with in.fifo as PLAIN-FILE, and ends by it
  const char* message;  // a part of standard error; "": it is empty
  std::string listing;  // of the directory afterwards (see Listing)
  std::string written;  // the file that holds the new data file; "": none,
                        // and 2.quor still holds kOld
  int mode;             // permission bits of `written`
  Kept kept = kUnchecked;
  unsigned needs = 0;   // Needs
  std::string wrapper = "";  // see RunOptions
};

constexpr int kCreateMode = -1;  // the mode of a plain create: 0666 & ~umask

// 250 bytes: with a suffix of 6 bytes or more, too long for a name.
const std::string kLongName = std::string(245, 'n') + ".quor";

// 2.quor as a shared dictionary's file: root's, in group kGroup, which has
// no access, with an ACL that lets user 65534 read it and an attribute.
constexpr char kSharedFile[] =
    "chown 0:4243 2.quor && chmod 600 2.quor && setfacl -m u:65534:r 2.quor && "
    "setfattr -n user.origin -v stick 2.quor";

// A run in which the system refuses the `when`th extended attribute that
// quor-mkdata sets: the ACL is the first, user.origin the second.
std::string RefusingAttribute(int when) {
  return UnderStrace("-o /dev/null -e trace=fsetxattr -e inject=fsetxattr:error=EPERM:when=" +
                     std::to_string(when));
}

// A run sent `signo` once its temporary file shows, while it reads in.fifo.
Case EndedBy(const char* name, int signo) {
  return {name, kTester, "mkfifo in.fifo", "2 in.fifo", 0, -signo, "",
          "2.quor bad.txt in.fifo| plain.txt", "", 0};
}

const Case kCases[] = {
    {"an unstorable byte keeps the old output", kTester, "", "2 bad.txt", 0, 1, "at offset 2 ",
     "2.quor bad.txt plain.txt", "", 0},
    {"the input as output is refused", kTester, "", "2 plain.txt plain.txt", 0, 2, "same file",
     "2.quor bad.txt plain.txt", "", 0},
    {"the input through a hard link is refused", kTester, "ln plain.txt hard.txt",
     "2 plain.txt hard.txt", 0, 2, "same file", "2.quor bad.txt hard.txt plain.txt", "", 0},
    {"the input through a symbolic link is refused", kTester, "ln -s plain.txt soft.txt",
     "2 plain.txt soft.txt", 0, 2, "same file", "2.quor bad.txt plain.txt soft.txt@", "", 0},
    {"a FIFO as output is refused", kTester, "mkfifo fifo", "2 plain.txt fifo", 0, 2,
     "not a regular file", "2.quor bad.txt fifo| plain.txt", "", 0},
    {"a file-size limit keeps the old output", kTester, "", "2 plain.txt", 100, 1, "2.quor",
     "2.quor bad.txt plain.txt", "", 0},
    {"a write-protected output is refused", kUser, "chmod 444 2.quor", "2 plain.txt", 0, 2,
     "2.quor may not be written: Permission denied", "2.quor bad.txt plain.txt", "", 0},
    {"another user's output is refused", kUserBesideRoot, "chown 0:0 2.quor", "2 plain.txt", 0,
     2, "2.quor may not be written: Permission denied", "2.quor bad.txt plain.txt", "", 0},
    {"another user's link in a sticky directory is refused", kRootOverLinks,
     "ln -s 2.quor link.quor && chown -h 65534:65534 link.quor && chmod 1777 .",
     "2 plain.txt link.quor", 0, 2, "link.quor may not be written: Permission denied",
     "2.quor bad.txt link.quor@ plain.txt", "", 0},
    {"another user's writable file in a sticky directory is refused", kUserBesideRoot,
     "chown 0:0 . 2.quor && chmod 666 2.quor && chmod 1777 .", "2 plain.txt", 0, 2,
     "cannot replace 2.quor: Operation not permitted", "2.quor bad.txt plain.txt", "", 0},
    {"a directory without write permission is named", kUser, "chmod 555 .", "2 plain.txt", 0, 1,
     "in directory .: Permission denied; quor-mkdata must be able to write there",
     "2.quor bad.txt plain.txt", "", 0},
    // Numbers that int would wrap to a data-file number: 2, 0 and 2.
    {"2^32 + 2 is no data-file number", kTester, "", "4294967298 plain.txt", 0, 2,
     "4294967298 is not a data-file number", "2.quor bad.txt plain.txt", "", 0},
    {"2^32 is no data-file number", kTester, "", "4294967296 plain.txt", 0, 2,
     "4294967296 is not a data-file number", "2.quor bad.txt plain.txt", "", 0},
    {"-(2^32) + 2 is no data-file number", kTester, "", "-4294967294 plain.txt", 0, 2,
     "-4294967294 is not a data-file number", "2.quor bad.txt plain.txt", "", 0},
    {"closed output and error streams keep the old output", kTester, "", "2 bad.txt >&- 2>&-",
     0, 1, "", "2.quor bad.txt plain.txt", "", 0},
    {"a closed input does not read as empty", kTester, "", "2 /dev/stdin <&-", 0, 1,
     "cannot read /dev/stdin: ", "2.quor bad.txt plain.txt", "", 0},
    // A failure of the system, not a refusal: no advice, status 1.
    {"too few descriptors to open the output", kTester, "", "2 plain.txt", 0, 1,
     "quor-mkdata: cannot open 2.quor: Too many open files\n", "2.quor bad.txt plain.txt", "", 0,
     kUnchecked, 0, "prlimit --nofile=4"},
    {"too few descriptors for a temporary file", kTester, "", "2 plain.txt", 0, 1,
     "cannot create a temporary file in directory .: Too many open files\n",
     "2.quor bad.txt plain.txt", "", 0, kUnchecked, 0, "prlimit --nofile=5"},
    {"a link into a directory that is not there is kept", kTester,
     "ln -s missing/target.quor link.quor", "2 plain.txt link.quor", 0, 1,
     "link.quor leads to missing/target.quor: No such file or directory",
     "2.quor bad.txt link.quor@ plain.txt", "", 0},
    {"an ACL that cannot be carried over keeps the old output", kTester, kSharedFile,
     "2 plain.txt", 0, 1,
     "2.quor is left as it was, as the new data file cannot keep its mode and ACL: "
     "preserving permissions for 2.quor: Operation not permitted",
     "2.quor bad.txt plain.txt", "", 0, kEverything, kNeedsRoot | kNeedsAcl | kNeedsStrace,
     RefusingAttribute(1)},
    {"an attribute that cannot be carried over keeps the old output", kTester, kSharedFile,
     "2 plain.txt", 0, 1,
     "2.quor is left as it was, as the new data file cannot keep its extended attributes: "
     "setting attribute user.origin for 2.quor: Operation not permitted",
     "2.quor bad.txt plain.txt", "", 0, kEverything, kNeedsRoot | kNeedsAcl | kNeedsStrace,
     RefusingAttribute(2)},
    {"closed input and error streams keep the old output", kTester, "", "2 bad.txt <&- 2>&-", 0,
     1, "", "2.quor bad.txt plain.txt", "", 0},
    // Every signal that ends a process by default and comes from outside.
    EndedBy("an interrupt keeps the old output", SIGINT),
    EndedBy("a termination keeps the old output", SIGTERM),
    EndedBy("a hangup keeps the old output", SIGHUP),
    EndedBy("a quit keeps the old output", SIGQUIT),
    EndedBy("a broken pipe keeps the old output", SIGPIPE),
    EndedBy("an alarm keeps the old output", SIGALRM),
    EndedBy("user signal 1 keeps the old output", SIGUSR1),
    EndedBy("user signal 2 keeps the old output", SIGUSR2),
    EndedBy("the end of CPU time keeps the old output", SIGXCPU),
    EndedBy("a virtual timer keeps the old output", SIGVTALRM),
    EndedBy("a profiling timer keeps the old output", SIGPROF),
    EndedBy("a poll event keeps the old output", SIGPOLL),
    EndedBy("a power failure keeps the old output", SIGPWR),
    EndedBy("a real-time signal keeps the old output", SIGRTMIN),
    {"a good run replaces the old output, mode and all", kTester, "chmod 604 2.quor",
     "2 plain.txt", 0, 0, "", "2.quor bad.txt plain.txt", "2.quor", 0604},
    {"a good run creates a readable output", kTester, "", "2 plain.txt new.quor", 0, 0, "",
     "2.quor bad.txt new.quor plain.txt", "new.quor", kCreateMode},
    {"a good run writes through a symbolic link", kTester, "ln -s 2.quor link.quor",
     "2 plain.txt link.quor", 0, 0, "", "2.quor bad.txt link.quor@ plain.txt", "2.quor", 0644},
    {"a good run takes a long output name", kTester, "", "2 plain.txt " + kLongName, 0, 0, "",
     "2.quor bad.txt " + kLongName + " plain.txt", kLongName, kCreateMode},
    // Where the link leads, relative to the link's own directory.
    {"a good run makes the file a link leads to", kTester,
     "mkdir -p d/sub && ln -s sub/target.quor d/link.quor", "2 plain.txt d/link.quor", 0, 0, "",
     "2.quor bad.txt d/ d/link.quor@ d/sub/ d/sub/target.quor plain.txt", "d/sub/target.quor",
     kCreateMode},
    // Not the umask: group 4243 and others get nothing.
    {"a good run creates an output as the directory's default ACL says", kTester,
     "chmod 700 . && setfacl -d -m u:65534:r .", "2 plain.txt new.quor", 0, 0, "",
     "2.quor bad.txt new.quor plain.txt", "new.quor", 0640, kUnchecked, kNeedsAcl},
    {"a good run keeps the owner, group, ACL and attributes", kTester, kSharedFile, "2 plain.txt",
     0, 0, "", "2.quor bad.txt plain.txt", "2.quor", 0640, kEverything, kNeedsRoot | kNeedsAcl},
    // The other members of the group can still write it.
    {"a group member's good run keeps the group, ACL and attributes", kGroupMember,
     "chown 0:4243 . 2.quor && chmod 775 . && chmod 644 plain.txt && chmod 660 2.quor && "
     "setfacl -m u:4242:r 2.quor && setfattr -n user.origin -v stick 2.quor",
     "2 plain.txt", 0, 0, "", "2.quor bad.txt plain.txt", "2.quor", 0660, kAllButOwner,
     kNeedsAcl},
};

// Whether ACLs and user attributes can be set in a directory like the
// cases' own.
bool AclsWork() {
  ScopedTempDir dir;
  WriteFile(dir.File("probe"), "");
  const std::string probe = ShellQuoted(dir.File("probe"));
  return system(("setfacl -m u:65534:r " + probe + " && setfattr -n user.probe -v 1 " + probe +
                 " 2> /dev/null")
                    .c_str()) == 0;
}

// What `kept` compares of `path`: getfacl's and getfattr's view of it.
std::string Metadata(const std::string& path, Kept kept) {
  if (kept == kUnchecked) return "";
  const std::string command = "getfacl -p " + ShellQuoted(path) +
                              " && getfattr --absolute-names -d -m - " + ShellQuoted(path) +
                              " 2>&1";
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  if (kept != kAllButOwner) return text;
  std::string withoutOwner;
  for (const std::string& line : Lines(text))
    if (line.rfind("# owner:", 0) != 0) withoutOwner += line + "\n";
  return withoutOwner;
}

// fs.protected_symlinks is 1 while one lives, and as it was after.
class ProtectedLinks {
 public:
  ProtectedLinks() : was_(ReadFile(kSetting)) {
    if (!was_.empty()) Set("1\n");
  }
  ~ProtectedLinks() {
    if (!was_.empty()) Set(was_);
  }
  bool on() const { return ReadFile(kSetting) == "1\n"; }

 private:
  static constexpr char kSetting[] = "/proc/sys/fs/protected_symlinks";
  static void Set(const std::string& value) {
    if (FILE* f = fopen(kSetting, "w")) {
      fputs(value.c_str(), f);
      fclose(f);
    }
  }
  const std::string was_;
};

// Opens in.fifo in `dir` once quor-mkdata reads it, gives it the plain text
// but no end, and sends `signo` to `pid` once the directory shows more than
// `before`: the temporary file. A run that does not get so far is killed.
void Interrupt(const std::string& dir, const std::string& before, pid_t pid, int signo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int fifo = -1;
  while ((fifo = open((dir + "/in.fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  while (fifo >= 0 && Listing(dir) == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (fifo < 0 || Listing(dir) == before) {
    ADD_FAILURE() << (fifo < 0 ? "quor-mkdata never read in.fifo" : "no temporary file showed");
    signo = SIGKILL;
  }
  if (fifo >= 0) {
    EXPECT_EQ(write(fifo, kPlain.data(), kPlain.size()), static_cast<ssize_t>(kPlain.size()));
  }
  kill(pid, signo);
  if (fifo >= 0) close(fifo);
}

struct MkdataRun {
  int status;  // -SIGNAL: ended by SIGNAL
  std::string err;
};

MkdataRun RunMkdata(const std::string& dir, const Case& c) {
  ScopedTempDir io;  // keeps standard error (and a copy of the tool) out of the listing
  RunOptions options;
  options.unprivileged = c.runner == kUser || c.runner == kUserBesideRoot ||
                         c.runner == kGroupMember;
  options.fileSizeLimit = c.fileSizeLimit;
  options.wrapper = c.wrapper;
  if (c.runner == kGroupMember) options.group = kGroup;
  // The shell takes the tool's arguments after its redirections as well.
  const std::string command =
      "cd " + ShellQuoted(dir) + " && exec " +
      ConsoleCommand("quor-mkdata", dir, io.path(), "/dev/null", "/dev/null", options) +
      " 2> " + ShellQuoted(io.File("err")) + " " + c.args;
  const std::string before = Listing(dir);
  const pid_t pid = fork();
  if (pid == 0) {
    // The signals that end a run do so, whatever the test runner left,
    // and leave no core file in the directory.
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Only the standard streams, as from a shell, whatever the test runner
    // passed on: the descriptor limits of the cases count on that.
    closefrom(STDERR_FILENO + 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return {127, "cannot fork"};
  if (c.status < 0) Interrupt(dir, before, pid, -c.status);
  int raw = 0;
  waitpid(pid, &raw, 0);
  return {WIFSIGNALED(raw) ? -WTERMSIG(raw) : WEXITSTATUS(raw), ReadFile(io.File("err"))};
}

TEST(Mkdata, OutputIsReplacedOnlyByACompleteDataFile) {
  const mode_t umaskNow = umask(0);
  umask(umaskNow);
  const bool root = geteuid() == 0;
  const bool acls = AclsWork();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if ((c.runner == kUserBesideRoot || c.runner == kRootOverLinks ||
         c.runner == kGroupMember || (c.needs & kNeedsRoot) != 0) &&
        !root) {
      printf("skipped, as it needs root: %s\n", c.name);
      continue;
    }
    if ((c.needs & kNeedsAcl) != 0 && !acls) {
      printf("skipped, as ACLs and user attributes cannot be set here: %s\n", c.name);
      continue;
    }
    if ((c.needs & kNeedsStrace) != 0 && !CanInjectFaults()) {
      printf("skipped, as strace cannot inject faults here: %s\n", c.name);
      continue;
    }
    std::optional<ProtectedLinks> protectedLinks;
    if (c.runner == kRootOverLinks && !protectedLinks.emplace().on()) {
      printf("skipped, as fs.protected_symlinks cannot be set: %s\n", c.name);
      continue;
    }
    ScopedTempDir dir;
    WriteFile(dir.File("plain.txt"), kPlain);
    WriteFile(dir.File("bad.txt"), std::string("ab") + Unstorable() + "cd");
    WriteFile(dir.File("2.quor"), kOld);
    // A known mode, whatever the umask, for the cases that compare it.
    ASSERT_EQ(chmod(dir.File("2.quor").c_str(), 0644), 0);
    if ((c.runner == kUser || c.runner == kUserBesideRoot) && root) {
      ASSERT_EQ(system(("chown -R 65534:65534 " + ShellQuoted(dir.path())).c_str()), 0);
    }
    if (*c.setUp != '\0') {
      ASSERT_EQ(system(("cd " + ShellQuoted(dir.path()) + " && " + c.setUp).c_str()), 0);
    }

    // A reader on the FIFO, so that a tool that wrongly writes into it does
    // not wait for one forever.
    const int fifo = open(dir.File("fifo").c_str(), O_RDONLY | O_NONBLOCK);

    const std::string metadata = Metadata(dir.File("2.quor"), c.kept);
    const MkdataRun run = RunMkdata(dir.path(), c);
    if (fifo >= 0) close(fifo);
    protectedLinks.reset();
    EXPECT_EQ(Metadata(dir.File("2.quor"), c.kept), metadata);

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
    if (stat(dir.File(written).c_str(), &st) != 0) {
      ADD_FAILURE() << written << " is not there";
      continue;
    }
    const int mode = c.mode == kCreateMode ? 0666 & ~umaskNow : c.mode;
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode));
    // A replacement by someone else makes the file theirs.
    if (c.kept == kAllButOwner) {
      EXPECT_EQ(st.st_uid, 65534u);
    }
  }
}

// An existing output gets the whole data file, from the Windows programs
// under Wine too: there ReplaceFile puts it in place, moving the old file
// to a backup that must not stay. A symbolic link is replaced the way the
// system replaces links; Wine shows a Unix link as the file it leads to,
// and would move that file away.
TEST(MkdataReplace, ExistingOutputGetsTheWholeDataFile) {
  const bool wine = UnderWine();
  const struct {
    const char* name;
    const char* setUp;    // shell commands run in the directory before; "": none
    const char* output;   // OUTPUT-FILE
    std::string listing;  // of the directory afterwards (see Listing)
    const char* written;  // the file that holds the new data file
    const char* kept;     // a file that still holds kOld; "": none
  } rows[] = {
      {"a file", "", "2.quor", "2.quor plain.txt", "2.quor", ""},
      {"a symbolic link", "ln -s 2.quor link.quor", "link.quor",
       wine ? "2.quor link.quor plain.txt" : "2.quor link.quor@ plain.txt",
       wine ? "link.quor" : "2.quor", wine ? "2.quor" : ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedTempDir dir, io;
    WriteFile(dir.File("plain.txt"), kPlain);
    WriteFile(dir.File("2.quor"), kOld);
    if (*row.setUp != '\0') {
      ASSERT_EQ(system(("cd " + ShellQuoted(dir.path()) + " && " + row.setUp).c_str()), 0);
    }
    const std::string command =
        "cd " + ShellQuoted(dir.path()) + " && " +
        ConsoleCommand("quor-mkdata", dir.path(), io.path(), "/dev/null", io.File("out")) +
        " 2> " + ShellQuoted(io.File("err")) + " 2 plain.txt " + row.output;
    const int raw = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_EQ(ReadFile(io.File("err")), "");
    EXPECT_EQ(Listing(dir.path()), row.listing);
    EXPECT_TRUE(Holds(dir.File(row.written), Scrambled(kPlain)));
    if (*row.kept != '\0') {
      EXPECT_TRUE(Holds(dir.File(row.kept), kOld));
    }
  }
}

}  // namespace
