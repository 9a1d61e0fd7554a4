// End to end: file-system failures in the middle of a query. The console
// reports what the step could not do, keeps answering, prints only what it
// really read, leaves every data file as it was and no plain copy behind.
// Cases that rest on permissions run as an unprivileged user under root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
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

void ExpectNoPlainCopy(const ScopedTempDir& dir) {
  EXPECT_FALSE(FileExists(dir.File("Temp_Test_Kestrow.wox")));
  EXPECT_FALSE(FileExists(dir.File("c:Temp_Test_Kestrow.wox")));
}

TEST(FailureEndToEnd, NothingCanBeCreatedAndStaleCopiesAreNotRead) {
  SKIP_UNDER_WINE();
  // Copies left behind that the console may not write: every step reports
  // the failed create and prints nothing of them, query after query.
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "hit\n");
  WriteDataFile(dir.path(), 0, "|hit|\n");
  for (const char* name : {"Temp_Test_Kestrow.wox", "c:Temp_Test_Kestrow.wox"}) {
    WriteFile(dir.File(name), "stale hit\n");
    ASSERT_EQ(chmod(dir.File(name).c_str(), 0444), 0);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const auto before = Snapshot(dir);

  const ConsoleRun run = RunConsole("quor", dir.path(), "hit\nhit\n", kUnprivileged);
  std::string body;
  for (size_t i = 0; i < std::size(kQuorPlan); ++i) body += kCreateFailureMessage;
  const std::string query = QueryOutput("hit", body, 0, kQuorTitle);
  EXPECT_EQ(MaskElapsed(run.out), kQueryPrompt + query + query);
  EXPECT_EQ(run.status, 0);
  ExpectUnchanged(before);
  for (const char* name : {"Temp_Test_Kestrow.wox", "c:Temp_Test_Kestrow.wox"})
    EXPECT_EQ(ReadFile(dir.File(name)), "stale hit\n");
}

TEST(FailureEndToEnd, UnreadableDataFileAndDirectoryAreReportedInPlace) {
  SKIP_UNDER_WINE();
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteDataFile(dir.path(), 0, "|x| zero\n");
  WriteDataFile(dir.path(), 2, "x two\n");
  WriteDataFile(dir.path(), 4, "x four\n");
  ASSERT_EQ(chmod(dir.File("2.quor").c_str(), 0), 0);
  ASSERT_EQ(remove(dir.File("3.quor").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("3.quor").c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const auto before = Snapshot(dir);

  const ConsoleRun run = RunConsole("quor", dir.path(), "x\n", kUnprivileged);
  const std::string body = Labelled(0, "|x| zero\n") + OpenFailure(2) + OpenFailure(3) +
                           Labelled(4, "x four\n");
  EXPECT_EQ(MaskElapsed(run.out), kQueryPrompt + QueryOutput("x", body, 2, kQuorTitle));
  EXPECT_EQ(run.status, 0);
  ExpectUnchanged(before);
  ExpectNoPlainCopy(dir);
}

TEST(FailureEndToEnd, PlainCopyCutShortByAFullDiskIsReadAsFarAsItGot) {
  SKIP_UNDER_WINE();
  // A file-size limit stops the plain copy's writes part-way, in the middle
  // of a line: the step finds what reached the disk, the half line
  // included, and the console answers the next keyword the same way.
  ScopedTempDir dir;
  WriteDataFile(dir.path(), 0, "|cut| n.\n");
  const std::string filler(63, '.');
  std::string plain;
  for (int i = 0; i < 4000; ++i) {
    const bool hit = i == 10 || i == 1024 || i == 3000;
    plain += (hit ? "cut" + filler.substr(3) : filler) + "\n";  // 64 bytes
  }
  WriteDataFile(dir.path(), 6, plain);
  const long limit = 1024 * 64 + 20;  // 20 bytes into line 1024
  const auto before = Snapshot(dir);

  const ConsoleRun run = RunConsole("quortam", dir.path(), "cut\ncut\n", RunOptions{false, limit});
  const std::string body = Labelled(0, "|cut| n.\n") + Labelled(6, plain.substr(10 * 64, 64)) +
                           Labelled(6, plain.substr(1024 * 64, 20));
  const std::string query = QueryOutput("cut", body, 3, "quortam");
  EXPECT_EQ(MaskElapsed(run.out), kQueryPrompt + query + query);
  EXPECT_EQ(run.status, 0);
  ExpectUnchanged(before);
  ExpectNoPlainCopy(dir);
}

}  // namespace
