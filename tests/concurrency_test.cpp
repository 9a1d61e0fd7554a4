// End to end: consoles started at once in one directory all use the same
// plain-copy name. Each must print exactly what it prints alone, also in a
// directory that they may write but not list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Console {
  std::string program, input;
};

// Starts every console at once in `dir`; their outputs once all have ended.
std::vector<std::string> RunTogether(const std::string& dir,
                                     const std::vector<Console>& consoles,
                                     const RunOptions& options) {
  ScopedTempDir io;
  std::string command = "cd '" + dir + "' && {";
  for (size_t i = 0; i < consoles.size(); ++i) {
    const std::string n = std::to_string(i);
    WriteFile(io.File("in" + n), consoles[i].input);
    command += " " + ConsoleCommand(consoles[i].program, dir, io.path(), io.File("in" + n),
                                    io.File("out" + n), options) + " &";
  }
  command += " wait; }";
  EXPECT_EQ(system(command.c_str()), 0);
  std::vector<std::string> outputs;
  for (size_t i = 0; i < consoles.size(); ++i)
    outputs.push_back(ComparableOutput(ReadFile(io.File("out" + std::to_string(i)))));
  return outputs;
}

// About 3 MB of numbered lines of data file `file`, with a keyword every few
// thousand lines and on the last one, so that a copy cut short, mixed with
// another file's or read from the wrong file shows in the output.
std::string LargeDataFile(int file) {
  const char* const keywords[] = {"alpha", "beta", "gamma"};
  const int every[] = {4999, 7001, 10007};
  const int lines = 48000;
  const std::string filler(40, '.');
  std::string plain;
  for (int i = 1; i <= lines; ++i) {
    std::string line = "f" + std::to_string(file) + " " + std::to_string(i) + " ";
    for (int k = 0; k < 3; ++k) {
      if (i % every[k] != 0 && i != lines) continue;
      line += file == 0 ? "|" + std::string(keywords[k]) + "| " : keywords[k] + std::string(" ");
    }
    plain += line + filler + "\r\n";
  }
  return plain;
}

TEST(ConcurrencyEndToEnd, ConsolesInOneDirectoryPrintWhatTheyPrintAlone) {
  ScopedTempDir dir;
  for (int file : {0, 101, 2, 6}) WriteDataFile(dir.path(), file, LargeDataFile(file));
  const std::vector<Console> consoles = {
      {"quor", "alpha\nbeta\ngamma\n"},
      {"quorsarn", "beta\ngamma\nalpha\n"},
      {"quortam", "gamma\nalpha\nbeta\n"},
      {"quor", "beta\nalpha\n"},
  };
  std::vector<std::string> alone;
  for (const Console& c : consoles)
    alone.push_back(MaskElapsed(RunConsole(c.program, dir.path(), c.input).out));

  struct Round {
    size_t together;
    mode_t dirMode;
  } const rounds[] = {{2, 0777}, {4, 0777}, {4, 0333}};
  for (const Round& round : rounds) {
    char mode[8];
    snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(round.dirMode));
    SCOPED_TRACE(std::to_string(round.together) + " consoles at once, directory mode " + mode);
    ASSERT_EQ(chmod(dir.path().c_str(), round.dirMode), 0);
    const std::vector<Console> started(consoles.begin(), consoles.begin() + round.together);
    const std::vector<std::string> outputs = RunTogether(dir.path(), started, kUnprivileged);
    for (size_t i = 0; i < round.together; ++i)
      EXPECT_EQ(MaskElapsed(outputs[i]), alone[i]) << started[i].program << " #" << i;
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_FALSE(FileExists(dir.File("Temp_Test_Kestrow.wox")));
  EXPECT_FALSE(FileExists(dir.File("c:Temp_Test_Kestrow.wox")));
}

}  // namespace
