// End to end: consoles where many users keep their dictionary, on file
// systems without unnamed files: exFAT on a USB stick, and FUSE file systems
// (bindfs here; sshfs and network file systems take the same path). There a
// plain copy has a name for a moment. The consoles answer exactly as they do
// on the build's own file system, no signal leaves a copy behind, and what
// an uncatchable end leaves is cleared by the next query, nothing else.
// Mounting needs root and /dev/fuse, exFAT also a loop device; where they
// are missing these cases are skipped.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "support.h"
#include "texts.h"

namespace {

// Runs `command` in a shell, its standard output dropped; true when it
// exits 0.
bool Shell(const std::string& command) {
  return system((command + " > /dev/null").c_str()) == 0;
}

// The first line that `command` prints, or "" when it fails.
std::string FirstLine(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "";
  char line[256] = {};
  const bool read = fgets(line, sizeof line, p) != nullptr;
  if (pclose(p) != 0 || !read) return "";
  std::string s = line;
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Why no FUSE file system (with `loop`: on a loop device) can be mounted
// here; "" when one can.
std::string WhyNoMount(bool loop) {
  if (geteuid() != 0) return "mounting needs root";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here";
  if (loop && access("/dev/loop-control", R_OK | W_OK) != 0) return "no loop devices here";
  return "";
}

// A file system mounted by `command` at `point`, unmounted when it goes.
class Mount {
 public:
  Mount(const std::string& point, const std::string& command) : point_(point) {
    mounted_ = Shell(command);
  }
  ~Mount() {
    if (mounted_ && !Shell("umount " + ShellQuoted(point_))) Shell("umount -l " + ShellQuoted(point_));
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string point_;
  bool mounted_;
};

// A loop device over the file `image`, detached when it goes.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    // Tests running at once may reach for the same free device.
    for (int tries = 0; tries < 20 && device_.empty(); ++tries) {
      device_ = FirstLine("losetup --find --show " + ShellQuoted(image) + " 2>/dev/null");
      if (device_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~LoopDevice() {
    if (!device_.empty()) Shell("losetup -d " + device_);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

// A mount point inside `holder`, named like it: under Wine the current
// directory of drive C for runs there is then the holder's own.
std::string MountPoint(const ScopedTempDir& holder) {
  const std::string point = holder.File(holder.path().substr(holder.path().rfind('/') + 1));
  EXPECT_EQ(mkdir(point.c_str(), 0755), 0);
  return point;
}

// A FUSE file system without unnamed files: bindfs shows a directory of
// its own at a mount point of its own.
class FuseDirectory {
 public:
  FuseDirectory()
      : point_(MountPoint(holder_)),
        mount_(point_, "bindfs " + ShellQuoted(source_.path()) + " " + ShellQuoted(point_)) {}
  bool mounted() const { return mount_.mounted(); }
  const std::string& path() const { return point_; }

 private:
  ScopedTempDir source_;
  ScopedTempDir holder_;
  std::string point_;
  Mount mount_;
};

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// The entries of `dir` that are no data files. FUSE keeps a removed file
// that is still open as .fuse_hidden* until its last close, which may come
// a little after its process has ended: those are waited for.
std::vector<std::string> LeftInDirectory(const std::string& dir) {
  std::vector<std::string> left;
  for (int wait = 0; wait < 200; ++wait) {
    left.clear();
    bool hidden = false;
    for (const std::string& name : Entries(dir)) {
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".quor") == 0) continue;
      hidden = hidden || name.rfind(".fuse_hidden", 0) == 0;
      left.push_back(name);
    }
    if (!hidden) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return left;
}

// The names in `dir` that hold the plain copy's name.
std::vector<std::string> CopyNames(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : Entries(dir))
    if (name.find("Temp_Test_Kestrow") != std::string::npos) found.push_back(name);
  return found;
}

// Each file of quor's plan: a line with "computer" and one without.
void WriteComputerFiles(const std::string& dir) {
  for (int file : kQuorPlan) {
    const std::string n = std::to_string(file);
    WriteDataFile(dir, file,
                  file == 0 ? "|computer| n. c0\r\n|compute| v. c0\r\n"
                            : "computer simulation " + n + "\r\nf" + n + " other\r\n");
  }
}

// Each file of quor's plan holds one line with "hit".
void WriteHitFiles(const std::string& dir) {
  for (int file : kQuorPlan) WriteDataFile(dir, file, file == 0 ? "|hit|\n" : "hit\n");
}

std::string HitDialogue(int queries) {
  std::string body;
  for (int file : kQuorPlan) body += Labelled(file, file == 0 ? "|hit|\n" : "hit\n");
  const Query query{"hit", body, static_cast<int>(std::size(kQuorPlan))};
  return Dialogue(kQuorTitle, std::vector<Query>(queries, query));
}

TEST(FileSystemEndToEnd, OnExfatTheConsolesPrintWhatTheyPrintHere) {
  const std::string why = WhyNoMount(true);
  if (!why.empty()) GTEST_SKIP() << "no exFAT stick: " << why;
  ScopedTempDir here;
  ScopedTempDir stick;
  const std::string image = stick.File("stick.img");
  ASSERT_TRUE(Shell("truncate -s 16M " + ShellQuoted(image) + " && mkfs.exfat " + ShellQuoted(image)));
  LoopDevice loop(image);
  ASSERT_FALSE(loop.device().empty()) << "no free loop device";
  const std::string point = MountPoint(stick);
  Mount mount(point, "mount.exfat-fuse " + loop.device() + " " + ShellQuoted(point));
  ASSERT_TRUE(mount.mounted());
  WriteComputerFiles(here.path());
  WriteComputerFiles(point);

  // "computer" finds its line in every file, also in the main technical
  // vocabulary (101 to 104), whose copies have the drive-C name.
  const std::string input = "computer\ncompute\nf103\nsimulation 2\n\n";
  for (const char* program : {"quor", "quorsarn"}) {
    SCOPED_TRACE(program);
    const ConsoleRun onDisk = RunConsole(program, here.path(), input);
    const ConsoleRun onStick = RunConsole(program, point, input);
    ASSERT_EQ(onDisk.out.find(kCreateFailureMessage), std::string::npos);
    EXPECT_EQ(MaskElapsed(onStick.out), MaskElapsed(onDisk.out));
    EXPECT_EQ(onStick.status, 0);
    EXPECT_EQ(LeftInDirectory(point), std::vector<std::string>{});
  }
}

TEST(FileSystemEndToEnd, OnFuseConsolesEndedAtAnyMomentLeaveNoCopy) {
  // Windows copies are deleted by the system however their console ends,
  // and consoles killed under Wine are tested on the build's file system.
  if (UnderWine()) GTEST_SKIP() << "for the Linux consoles";
  const std::string why = WhyNoMount(false);
  if (!why.empty()) GTEST_SKIP() << "no FUSE file system: " << why;
  FuseDirectory fuse;
  ASSERT_TRUE(fuse.mounted());
  const std::string& point = fuse.path();
  ScopedTempDir io;
  WriteHitFiles(point);
  ASSERT_EQ(MaskElapsed(RunConsole("quor", point, "hit\n").out), HitDialogue(1));
  WriteFile(io.File("in"), Repeat("hit\n", 200000));
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  const rlimit noCore{0, 0};  // QUIT and XCPU would leave a core file
  setrlimit(RLIMIT_CORE, &noCore);

  // Every signal whose default ends a console; 33 is one of the two that
  // the C library keeps for itself.
  const int catchable[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM,  SIGUSR1,
                           SIGUSR2, SIGPIPE,   SIGPROF, SIGXCPU, SIGVTALRM, SIGIO,
                           SIGRTMIN, SIGRTMAX, 33};
  std::uniform_int_distribution<int> delayMs(1, 60);
  std::mt19937 random(19);
  const auto endAtRandom = [&](int signal) {
    const int delay = delayMs(random);
    SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay) + " ms");
    const pid_t console = StartConsole("quor", point, io.path(), io.File("in"), devNull, 022);
    ASSERT_GT(console, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const int status = EndConsole(console, signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
  };

  for (int i = 0; i < 90; ++i) {
    endAtRandom(catchable[i % std::size(catchable)]);
    EXPECT_EQ(CopyNames(point), std::vector<std::string>{});
  }
  EXPECT_EQ(LeftInDirectory(point), std::vector<std::string>{});

  // A SIGKILL between the creation of a copy and the removal of its name
  // leaves the name. The next query, once such a name can be no live
  // console's, clears it.
  for (int i = 0; i < 60; ++i) endAtRandom(SIGKILL);
  RecordProperty("copies left by SIGKILL", static_cast<int>(CopyNames(point).size()));
  std::this_thread::sleep_for(std::chrono::seconds(kLeftCopyAgeSeconds + 2));
  EXPECT_EQ(MaskElapsed(RunConsole("quor", point, "hit\n").out), HitDialogue(1));
  EXPECT_EQ(LeftInDirectory(point), std::vector<std::string>{});
  close(devNull);
}

// The ordinal of the first line of strace's `trace` that is a call of
// `syscall` and holds `text`, among the calls of `syscall`; 0 when none is.
int CallOrdinal(const std::string& trace, const std::string& syscall, const std::string& text) {
  int ordinal = 0;
  for (const std::string& line : Lines(trace)) {
    if (line.rfind(syscall + "(", 0) != 0) continue;
    ++ordinal;
    if (line.find(text) != std::string::npos) return ordinal;
  }
  return 0;
}

TEST(FileSystemEndToEnd, OnFuseAFailedCallAroundANamedCopyCostsNothing) {
  // A fault injected into one call around a named copy: the console still
  // answers in full, and nothing is left.
  if (!CanInjectFaults()) GTEST_SKIP() << "no strace for these programs here";
  const std::string why = WhyNoMount(false);
  if (!why.empty()) GTEST_SKIP() << "no FUSE file system: " << why;
  FuseDirectory fuse;
  ASSERT_TRUE(fuse.mounted());
  const std::string& point = fuse.path();
  ScopedTempDir io;
  WriteDataFile(point, 0, "|hit| zero\n");
  WriteDataFile(point, 6, "hit six\n");
  const Query hit{"hit", Labelled(0, "|hit| zero\n") + Labelled(6, "hit six\n"), 2};
  const auto run = [&](const std::string& strace) {
    return RunConsole("quortam", point, "hit\nhit\n",
                      RunOptions{false, 0, UnderStrace("-o " + io.File("trace") + " " + strace)});
  };
  ASSERT_EQ(MaskElapsed(run("-e trace=openat").out), Dialogue("quortam", {hit, hit}));
  const int create = CallOrdinal(ReadFile(io.File("trace")), "openat", "O_EXCL");
  ASSERT_GT(create, 0);

  struct Row {
    const char* what;
    std::string inject;
  } const rows[] = {
      {"the copy's name is taken", "openat:error=EEXIST:when=" + std::to_string(create)},
      // The first unlink is that of the shared name.
      {"the copy's name cannot be removed at once", "unlink:error=EPERM:when=2"},
      {"the directory cannot be listed", "getdents64:error=EIO"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string call = row.inject.substr(0, row.inject.find(':'));
    const ConsoleRun failed = run("-e trace=" + call + " -e inject=" + row.inject);
    EXPECT_NE(ReadFile(io.File("trace")).find("(INJECTED)"), std::string::npos);
    EXPECT_EQ(MaskElapsed(failed.out), Dialogue("quortam", {hit, hit}));
    EXPECT_EQ(failed.status, 0);
    EXPECT_EQ(LeftInDirectory(point), std::vector<std::string>{});
  }
}

// Sets the times of `path` (not of a link's target) `seconds` back.
void Age(const std::string& path, int seconds) {
  const timespec then{time(nullptr) - seconds, 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FileSystemEndToEnd, CopyNamesLeftBehindAreClearedAndNothingElse) {
  // Names planted where a console's named copies go: it removes every name
  // of its copies' own pattern that is no live console's, without following
  // links, and leaves everything else alone; what it cannot remove costs
  // nothing. On Linux on a FUSE file system without unnamed files; Windows
  // consoles always name their copies, and the system refuses to delete a
  // live one, so there a name a moment old goes as well.
  const bool wine = UnderWine();
  const std::string why = wine ? "" : WhyNoMount(false);
  if (!why.empty()) GTEST_SKIP() << "no FUSE file system: " << why;
  enum Kind { kFile, kLink, kDirectory };
  struct Row {
    const char* what;
    const char* name;  // in the directory of the copies
    bool driveC;       // there for the drive-C copies of files 101 to 104
    Kind kind;
    int age;           // seconds
    bool otherUser;    // planted by root in a sticky directory
    bool stays, staysUnderWine;
  } const rows[] = {
      {"a copy left an hour ago", "Temp_Test_Kestrow.wox.4711.3", false, kFile, 3600, false,
       false, false},
      {"a drive-C copy left an hour ago", "Temp_Test_Kestrow.wox.4711.4", true, kFile, 3600,
       false, false, false},
      {"a link named like a copy", "Temp_Test_Kestrow.wox.4711.5", false, kLink, 3600, false,
       false, false},
      {"a copy of a moment ago, maybe a live console's", "Temp_Test_Kestrow.wox.4712.1", false,
       kFile, 0, false, true, false},
      {"a directory named like a copy", "Temp_Test_Kestrow.wox.4711.6", false, kDirectory, 3600,
       false, true, true},
      {"another user's copy in a sticky directory", "Temp_Test_Kestrow.wox.4711.7", false, kFile,
       3600, true, true, true},
      {"no step number", "Temp_Test_Kestrow.wox.4711", false, kFile, 3600, false, true, true},
      {"one number too many", "Temp_Test_Kestrow.wox.4711.1.1", false, kFile, 3600, false, true,
       true},
      {"a letter in the number", "Temp_Test_Kestrow.wox.47x1.1", false, kFile, 3600, false, true,
       true},
      {"an empty number", "Temp_Test_Kestrow.wox..1", false, kFile, 3600, false, true, true},
      {"a process id of 11 digits", "Temp_Test_Kestrow.wox.12345678901.1", false, kFile, 3600,
       false, true, true},
      {"another file name", "Temp_Test_Kestrow.woxx.4711.1", false, kFile, 3600, false, true,
       true},
  };
  std::unique_ptr<FuseDirectory> fuse;
  if (!wine) {
    fuse = std::make_unique<FuseDirectory>();
    ASSERT_TRUE(fuse->mounted());
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (wine && (row.kind == kLink || row.otherUser)) continue;  // no such thing there
    if (row.otherUser && geteuid() != 0) continue;
    // A directory of its own for every row, on the same file system.
    std::unique_ptr<ScopedTempDir> wineDir;
    std::string dir;
    if (wine) {
      wineDir = std::make_unique<ScopedTempDir>();
      dir = wineDir->path();
    } else {
      dir = fuse->path() + "/" + std::to_string(&row - rows);
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), row.otherUser ? 01777 : 0755), 0);
    WriteHitFiles(dir);
    std::string copies = dir;
    if (row.driveC) {
      const std::string driveC = DriveCPlainCopyPath(dir);
      copies = driveC.substr(0, driveC.rfind('/'));
    }
    const std::string at = copies + "/" + row.name;
    const std::string target = dir + "/target";
    WriteFile(target, "target\n");
    switch (row.kind) {
      case kFile: WriteFile(at, "planted hit\n"); break;
      case kLink: ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); break;
      case kDirectory: ASSERT_EQ(mkdir(at.c_str(), 0755), 0); break;
    }
    Age(at, row.age);

    const ConsoleRun run =
        RunConsole("quor", dir, "hit\nhit\n", row.otherUser ? kUnprivileged : RunOptions{});
    EXPECT_EQ(MaskElapsed(run.out), HitDialogue(2));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FileExists(at), wine ? row.staysUnderWine : row.stays);
    EXPECT_EQ(ReadFile(target), "target\n");
    if (row.kind == kFile && FileExists(at)) {
      EXPECT_EQ(ReadFile(at), "planted hit\n");
    }
  }
}

}  // namespace
