// End to end: a console among hostile names, failing disks and other
// processes. The console reports what a step could not do, keeps answering,
// prints only what it really read, never waits on another process, leaves
// every data file as it was and no plain copy behind. Cases that rest on
// permissions run as an unprivileged user under root.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "texts.h"

namespace {

// These cases rest on POSIX permissions and resource limits, which the
// console does not meet as such when Wine runs it.
#define SKIP_UNDER_WINE() \
  if (UnderWine()) GTEST_SKIP() << "POSIX permissions and limits do not reach Windows programs"

// The bytes of every regular file in `dir` by name.
std::map<std::string, std::string> Snapshot(const ScopedTempDir& dir) {
  std::map<std::string, std::string> files;
  for (int file : kQuorPlan) {
    const std::string path = dir.File(std::to_string(file) + ".quor");
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files[path] = ReadFile(path);
  }
  return files;
}

void ExpectUnchanged(const std::map<std::string, std::string>& before) {
  for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
}

// Every entry of `dir` whose name holds the plain copy's name.
std::vector<std::string> PlainCopies(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  while (const dirent* e = readdir(d))
    if (std::string(e->d_name).find("Temp_Test_Kestrow") != std::string::npos)
      found.push_back(e->d_name);
  closedir(d);
  return found;
}

// The same in `dir` and in the directory of its drive-C plain copy.
std::vector<std::string> PlainCopies(const ScopedTempDir& dir) {
  std::vector<std::string> found = PlainCopies(dir.path());
  const std::string driveC = DriveCPlainCopyPath(dir.path());
  for (const std::string& name : PlainCopies(driveC.substr(0, driveC.rfind('/'))))
    found.push_back("c:" + name);
  return found;
}

// Wine's server removes the copy of a process that has ended only when it
// learns of the end: under Wine that is waited for, up to five seconds.
void ExpectNoPlainCopy(const ScopedTempDir& dir) {
  for (int wait = 0; UnderWine() && wait < 100 && !PlainCopies(dir).empty(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(PlainCopies(dir), std::vector<std::string>{});
}

// Each file of quor's plan holds one line with "hit".
void WriteHitFiles(const ScopedTempDir& dir) {
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, file == 0 ? "|hit|\n" : "hit\n");
}

std::string HitBody() {
  std::string body;
  for (int file : kQuorPlan) body += Labelled(file, file == 0 ? "|hit|\n" : "hit\n");
  return body;
}

TEST(FailureEndToEnd, WhateverStandsAtAPlainCopyNameIsRemovedOrLeftNeverUsed) {
  // What a step finds at a plain-copy name is removed, never followed,
  // written, read or waited on. What it cannot remove (another user's file
  // in a sticky directory, a directory) stays as it is and costs nothing:
  // every step searches with a copy of its own all the same.
  // Wine shows a Unix symbolic link as the file it points to, and Windows
  // has no FIFOs; Windows's own links are another kind of entry.
  struct Row {
    const char* what;
    bool posixOnly;   // no such entry under Wine, or Wine ignores permissions
    bool otherUsers;  // planted by root in a sticky directory
    bool stays;       // the entry cannot be removed
    void (*plant)(const ScopedTempDir& dir, const std::string& at);
  } const rows[] = {
      {"a symbolic link to a file", true, false, false,
       [](const ScopedTempDir& dir, const std::string& at) {
         ASSERT_EQ(symlink(dir.File("victim").c_str(), at.c_str()), 0);
       }},
      {"a symbolic link to nowhere", true, false, false,
       [](const ScopedTempDir& dir, const std::string& at) {
         ASSERT_EQ(symlink(dir.File("made-through-a-link").c_str(), at.c_str()), 0);
       }},
      {"a hard link to the common vocabulary", false, false, false,
       [](const ScopedTempDir& dir, const std::string& at) {
         ASSERT_EQ(link(dir.File("0.quor").c_str(), at.c_str()), 0);
       }},
      {"a FIFO", true, false, false,
       [](const ScopedTempDir&, const std::string& at) {
         ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
       }},
      {"a directory", false, false, true,
       [](const ScopedTempDir&, const std::string& at) {
         ASSERT_EQ(mkdir(at.c_str(), 0755), 0);
       }},
      {"another user's stale copy in a sticky directory", true, true, true,
       [](const ScopedTempDir& dir, const std::string& at) {
         WriteFile(at, "planted hit\n");
         ASSERT_EQ(chmod(at.c_str(), 0666), 0);
         ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.posixOnly && UnderWine()) continue;
    if (row.otherUsers && geteuid() != 0) continue;  // needs a second user
    ScopedTempDir dir;
    WriteHitFiles(dir);
    WriteFile(dir.File("victim"), "victim hit\n");
    const std::vector<std::string> names = {dir.File("Temp_Test_Kestrow.wox"),
                                            DriveCPlainCopyPath(dir.path())};
    for (const std::string& at : names) row.plant(dir, at);
    const auto before = Snapshot(dir);

    // Twice: a query leaves what stays as it found it.
    const ConsoleRun run = RunConsole("quor", dir.path(), "hit\nhit\n",
                                      row.otherUsers ? kUnprivileged : RunOptions{});
    const Query query{"hit", HitBody(), static_cast<int>(std::size(kQuorPlan))};
    EXPECT_EQ(MaskElapsed(run.out), Dialogue(kQuorTitle, {query, query}));
    EXPECT_EQ(run.status, 0);
    ExpectUnchanged(before);
    EXPECT_EQ(ReadFile(dir.File("victim")), "victim hit\n");
    EXPECT_FALSE(FileExists(dir.File("made-through-a-link")));
    for (const std::string& at : names) {
      EXPECT_EQ(FileExists(at), row.stays) << at;
      if (row.otherUsers) {
        EXPECT_EQ(ReadFile(at), "planted hit\n");
      }
    }
  }
}

TEST(FailureEndToEnd, DataFilesThatAreNoRegularFilesAreReportedAtOnce) {
  // A FIFO would block the open, /dev/zero never ends, a directory and
  // /proc/self/mem fail their first read. A link to a regular file is read.
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteDataFile(dir.path(), 0, "|x| zero\n");
  WriteDataFile(dir.path(), 9, "x nine\n");
  const auto replace = [&](int file) {
    const std::string path = dir.File(std::to_string(file) + ".quor");
    EXPECT_EQ(remove(path.c_str()), 0);
    return path;
  };
  ASSERT_EQ(mkfifo(replace(2).c_str(), 0666), 0);
  ASSERT_EQ(mkdir(replace(3).c_str(), 0777), 0);
  ASSERT_EQ(symlink("/dev/zero", replace(4).c_str()), 0);
  ASSERT_EQ(symlink("/proc/self/mem", replace(5).c_str()), 0);
  ASSERT_EQ(rename(dir.File("9.quor").c_str(), dir.File("nine").c_str()), 0);
  ASSERT_EQ(symlink("nine", dir.File("9.quor").c_str()), 0);

  // A copy without end would meet the limit long before the disk is full.
  const ConsoleRun run = RunConsole("quor", dir.path(), "x\n", RunOptions{false, 16 << 20, ""});
  const std::string body = Labelled(0, "|x| zero\n") + OpenFailure(2) + OpenFailure(3) +
                           OpenFailure(4) + OpenFailure(5) + Labelled(9, "x nine\n");
  EXPECT_EQ(MaskElapsed(run.out), Dialogue(kQuorTitle, {{"x", body, 2}}));
  EXPECT_EQ(run.status, 0);
  ExpectNoPlainCopy(dir);
}

TEST(FailureEndToEnd, NothingCanBeCreatedAndStaleCopiesAreNotRead) {
  SKIP_UNDER_WINE();
  // Copies left behind that the console may not remove: every step reports
  // the failed create and prints nothing of them, query after query.
  ScopedTempDir dir;
  WriteHitFiles(dir);
  for (const char* name : {"Temp_Test_Kestrow.wox", "c:Temp_Test_Kestrow.wox"}) {
    WriteFile(dir.File(name), "stale hit\n");
    ASSERT_EQ(chmod(dir.File(name).c_str(), 0444), 0);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const auto before = Snapshot(dir);

  const ConsoleRun run = RunConsole("quor", dir.path(), "hit\nhit\n", kUnprivileged);
  const std::string body = Repeat(kCreateFailureMessage, static_cast<int>(std::size(kQuorPlan)));
  const std::string query = QueryOutput("hit", body, 0, kQuorTitle);
  EXPECT_EQ(MaskElapsed(run.out), kQueryPrompt + query + query);
  EXPECT_EQ(run.status, 0);
  ExpectUnchanged(before);
  for (const char* name : {"Temp_Test_Kestrow.wox", "c:Temp_Test_Kestrow.wox"})
    EXPECT_EQ(ReadFile(dir.File(name)), "stale hit\n");
}

TEST(FailureEndToEnd, UnreadableDataFileIsReportedInPlace) {
  SKIP_UNDER_WINE();
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteDataFile(dir.path(), 0, "|x| zero\n");
  WriteDataFile(dir.path(), 2, "x two\n");
  WriteDataFile(dir.path(), 4, "x four\n");
  ASSERT_EQ(chmod(dir.File("2.quor").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const auto before = Snapshot(dir);

  const ConsoleRun run = RunConsole("quor", dir.path(), "x\n", kUnprivileged);
  const std::string body = Labelled(0, "|x| zero\n") + OpenFailure(2) + Labelled(4, "x four\n");
  EXPECT_EQ(MaskElapsed(run.out), kQueryPrompt + QueryOutput("x", body, 2, kQuorTitle));
  EXPECT_EQ(run.status, 0);
  ExpectUnchanged(before);
  ExpectNoPlainCopy(dir);
}

TEST(FailureEndToEnd, PlainCopyCutShortByAFullDiskIsReportedAndNotSearched) {
  SKIP_UNDER_WINE();
  // A file-size limit stops the plain copy's writes part-way: the step
  // reports that its copy could not be made and prints none of its lines,
  // though some of them reached the disk; the next query does the same.
  ScopedTempDir dir;
  WriteDataFile(dir.path(), 0, "|cut| n.\n");
  const std::string filler(63, '.');
  std::string plain;
  for (int i = 0; i < 4000; ++i) plain += (i % 100 == 10 ? "cut" + filler.substr(3) : filler) + "\n";
  WriteDataFile(dir.path(), 6, plain);
  const long limit = 1024 * 64 + 20;  // 20 bytes into line 1024
  const auto before = Snapshot(dir);

  const ConsoleRun run = RunConsole("quortam", dir.path(), "cut\ncut\n", RunOptions{false, limit, ""});
  const std::string query =
      QueryOutput("cut", Labelled(0, "|cut| n.\n") + kCreateFailureMessage, 1, "quortam");
  EXPECT_EQ(MaskElapsed(run.out), kQueryPrompt + query + query);
  EXPECT_EQ(run.status, 0);
  ExpectUnchanged(before);
  ExpectNoPlainCopy(dir);
}

TEST(FailureEndToEnd, OutputOrInputThatFailsEndsTheConsoleWithAFailureStatus) {
  // Output that can no longer be written ends the console, also with input
  // that never ends; so does input that cannot be read. Only the end of the
  // input is a success.
  ScopedTempDir dir;
  ScopedTempDir io;
  WriteDataFile(dir.path(), 0, "|x| zero\n");
  WriteFile(io.File("in"), "x\nx\n");
  struct Row {
    const char* what;
    std::string before, in, out, after;  // the console's command line
    int status;
  } const rows[] = {
      {"two keywords, output to /dev/null", "", io.File("in"), "/dev/null", "", 0},
      {"two keywords, output to /dev/full", "", io.File("in"), "/dev/full", "", 1},
      {"endless keywords, output to /dev/full", "yes x | ", "/dev/stdin", "/dev/full", "", 1},
      {"endless keywords, output to a closed pipe, SIGPIPE ignored", "trap '' PIPE; yes x | ",
       "/dev/stdin", "/dev/stdout", " | head -c 1 > /dev/null; exit ${PIPESTATUS[1]}", 1},
      {"a directory as input", "", dir.path(), "/dev/null", "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Wine reads a directory as an empty file.
    if (UnderWine() && row.in == dir.path()) continue;
    const std::string line =
        row.before + ConsoleCommand("quortam", dir.path(), io.path(), row.in, row.out) + row.after;
    const std::string command = "cd " + ShellQuoted(dir.path()) +
                                " && timeout -k 10 60 bash -c " + ShellQuoted(line);
    const int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), row.status);
  }
}

// The `nth` call (from 1) of `syscall` on the plain copy of the `step`th
// step (from 1), in strace's `trace` of one console, as an ordinal among
// all the calls of `syscall` there (strace counts them so); 0 when there is
// none. A step's copy is the file that it opens with O_TMPFILE.
int CopyCallOrdinal(const std::string& trace, const std::string& syscall, int step, int nth) {
  int steps = 0, ordinal = 0, calls = 0;
  std::string copy;  // "read(3," for the step's copy
  for (const std::string& line : Lines(trace)) {
    if (line.rfind("openat(", 0) == 0 && line.find("O_TMPFILE") != std::string::npos) {
      ++steps;
      copy = syscall + "(" + line.substr(line.rfind("= ") + 2) + ",";
    }
    if (line.rfind(syscall + "(", 0) != 0) continue;
    ++ordinal;
    if (steps == step && line.rfind(copy, 0) == 0 && ++calls == nth) return ordinal;
  }
  return 0;
}

TEST(FailureEndToEnd, APlainCopyThatCannotBeReadBackIsReported) {
  // A fault injected into one read or the rewind of a step's own copy: the
  // step reports it after what it printed before, and the next query is
  // whole again.
  if (!CanInjectFaults()) GTEST_SKIP() << "no strace for these programs here";
  ScopedTempDir dir;
  ScopedTempDir io;
  WriteDataFile(dir.path(), 0, "|hit| zero\n");
  // Over 64 KiB, which the reader takes in one read: hits in its first and
  // last block.
  const std::string filler(30, '.');
  std::string plain;
  for (int i = 1; i <= 3000; ++i)
    plain += (i == 10 || i == 2990 ? "hit " : "six ") + std::to_string(i) + filler + "\n";
  WriteDataFile(dir.path(), 6, plain);
  const std::string zero = Labelled(0, "|hit| zero\n");
  const std::string first = Labelled(6, "hit 10" + filler + "\n");
  const std::string last = Labelled(6, "hit 2990" + filler + "\n");
  const Query whole{"hit", zero + first + last, 3};

  const auto run = [&](const std::string& strace) {
    return RunConsole("quortam", dir.path(), "hit\nhit\n",
                      RunOptions{false, 0, UnderStrace("-o " + io.File("trace") + " " + strace)});
  };
  const ConsoleRun traced = run("-e trace=openat,read,lseek");
  ASSERT_EQ(MaskElapsed(traced.out), Dialogue("quortam", {whole, whole}));
  const std::string trace = ReadFile(io.File("trace"));

  struct Row {
    const char* what;
    const char* syscall;
    int nth;  // call on the copy of the domain step in the first query
    Query first;
  } const rows[] = {
      {"the second read fails", "read", 2,
       {"hit", zero + first + kCreateFailureMessage, 2}},
      {"the rewind fails", "lseek", 1, {"hit", zero + kCreateFailureMessage, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int ordinal = CopyCallOrdinal(trace, row.syscall, 2, row.nth);
    ASSERT_GT(ordinal, 0) << trace;
    const std::string error = std::string(row.syscall) == "read" ? "EIO" : "ESPIPE";
    const ConsoleRun failed = run("-e trace=" + std::string(row.syscall) + " -e inject=" +
                                  row.syscall + ":error=" + error + ":when=" +
                                  std::to_string(ordinal));
    EXPECT_EQ(MaskElapsed(failed.out), Dialogue("quortam", {row.first, whole}));
    EXPECT_EQ(failed.status, 0);
    EXPECT_NE(ReadFile(io.File("trace")).find("(INJECTED)"), std::string::npos);
  }
  ExpectNoPlainCopy(dir);
}

TEST(FailureEndToEnd, ConsolesEndedAtAnyMomentLeaveNoCopy) {
  // Consoles with endless keywords over small data files spend much of
  // their time in the middle of a step. Ended there, however they end, they
  // leave no plain copy behind.
  ScopedTempDir dir;
  ScopedTempDir io;
  WriteHitFiles(dir);
  WriteFile(io.File("in"), Repeat("hit\n", 200000));
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(devNull, 0);
  const int signals[] = {SIGKILL, SIGTERM, SIGHUP, SIGINT};
  // Wine takes a while to start the program itself.
  const bool wine = UnderWine();
  std::uniform_int_distribution<int> delayMs(wine ? 300 : 1, wine ? 2500 : 60);
  std::mt19937 random(15);
  for (int i = 0; i < (wine ? 12 : 80); ++i) {
    const int signal = signals[i % std::size(signals)];
    const int delay = delayMs(random);
    SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay) + " ms");
    const pid_t console =
        StartConsole("quor", dir.path(), io.path(), io.File("in"), devNull, 022);
    ASSERT_GT(console, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // To the console's whole group: under Wine that includes a command
    // processor clearing the console.
    EndConsole(console, signal);
    ExpectNoPlainCopy(dir);
  }
  close(devNull);
}

// The permission bits of the plain copy that `pid` holds open in the middle
// of a step, or -1 while it holds none. On Linux the copy has no name and
// shows only among the process's open files, as a deleted file of `dir`.
// Under Wine it has a name of its own in `dir`, and its bits mean nothing: 0.
int HeldPlainCopyMode(pid_t pid, const std::string& dir) {
  if (UnderWine()) return PlainCopies(dir).empty() ? -1 : 0;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  DIR* d = opendir(fds.c_str());
  if (d == nullptr) return -1;
  int mode = -1;
  while (const dirent* e = readdir(d)) {
    char target[512];
    const ssize_t n = readlink((fds + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    struct stat st;
    const std::string file = target;
    const std::string deleted = " (deleted)";
    if (file.rfind(dir + "/", 0) == 0 && file.size() > deleted.size() &&
        file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0 &&
        stat((fds + e->d_name).c_str(), &st) == 0)
      mode = static_cast<int>(st.st_mode & 07777);
  }
  closedir(d);
  return mode;
}

TEST(FailureEndToEnd, ABlockedConsoleStopsNoOtherAndLeavesNoCopyWhenEnded) {
  // Console A's output goes to a pipe that nobody reads, so it stops in the
  // middle of a step; another process holds a lock on the directory. A
  // second console must answer all the same, and A, once ended, must leave
  // no plain copy behind.
  ScopedTempDir dir;
  WriteDataFile(dir.path(), 0, "|blk| n.\n|six| n.\n");
  WriteDataFile(dir.path(), 6, Repeat("blk " + std::string(200, '.') + "\n", 3000) + "six\n");
  const std::string alone = MaskElapsed(RunConsole("quortam", dir.path(), "six\n").out);
  ASSERT_EQ(alone, Dialogue("quortam", {{"six", Labelled(0, "|six| n.\n") + Labelled(6, "six\n"), 2}}));

  struct End {
    const char* how;
    int signal;  // sent to A; 0: the pipe's reader goes away instead
  } const ends[] = {{"killed", SIGKILL}, {"interrupted", SIGINT}, {"its pipe closed", 0}};
  for (const End& end : ends) {
    SCOPED_TRACE(end.how);
    ScopedTempDir io;
    WriteFile(io.File("in"), Repeat("blk\n", 20));
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);  // A alone holds the write end
    fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    // umask 0: a copy readable by others would show it.
    const pid_t a = StartConsole("quortam", dir.path(), io.path(), io.File("in"), pipeFds[1], 0);
    close(pipeFds[1]);
    ASSERT_GT(a, 0);
    int mode = -1;
    for (int i = 0; i < 200 && (mode = HeldPlainCopyMode(a, dir.path())) < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(mode, 0) << "console A never stopped in a step";
    EXPECT_EQ(mode & 077, 0) << "others may use the copy";
    if (!UnderWine()) {
      EXPECT_EQ(PlainCopies(dir.path()), std::vector<std::string>{});
    }

    // Another process holds a lock on the directory meanwhile.
    const int lockFd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);
    const ConsoleRun b = RunConsole("quortam", dir.path(), "six\n");
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(MaskElapsed(b.out), alone);
    close(lockFd);

    if (end.signal != 0) kill(a, end.signal);
    close(pipeFds[0]);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(a, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(a, &status, WNOHANG) == 0) {
      ADD_FAILURE() << "console A did not end";
      kill(a, SIGKILL);
      waitpid(a, &status, 0);
    }
    ExpectNoPlainCopy(dir);
  }
}

}  // namespace
