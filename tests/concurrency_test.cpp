// End to end: consoles started at once in one directory all use the same
// plain-copy name. Each must print exactly what it prints alone, also in a
// directory that they may write but not list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support.h"
#include "texts.h"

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

TEST(ConcurrencyEndToEnd, ManyConsolesAtOnceNeverFail) {
  // Many consoles in one directory, each with many keywords over small data
  // files, so that all of them are creating, reading and dropping plain
  // copies all the time: none reports a failure, none waits for another,
  // and each prints exactly what it prints alone. Also where the file
  // system has no unnamed files and every copy has a name for a moment.
  ScopedTempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  for (int file : kQuorPlan) {
    std::string plain;
    for (int i = 0; i < 30; ++i) {
      const std::string word = "w" + std::to_string((i + file) % 10);
      plain += "f" + std::to_string(file) + " line " + std::to_string(i) + " " +
               (file == 0 ? "|" + word + "|" : word) + "\n";
    }
    WriteDataFile(dir.path(), file, plain);
  }
  const char* const programs[] = {"quor", "quorsarn", "quortam", "quorwalt"};
  const int keywords = UnderWine() ? 20 : 100;
  // Console i: program i % 4, keywords from i % 10 on.
  const auto console = [&](size_t i) {
    std::string input;
    for (int k = 0; k < keywords; ++k)
      input += (k % 11 == 10 ? std::string("none") : "w" + std::to_string((i + k) % 10)) + "\n";
    return Console{programs[i % std::size(programs)], input};
  };
  std::map<std::string, std::string> alone;  // by program and input
  for (size_t i = 0; i < 20; ++i) {
    const Console c = console(i);
    const std::string out = MaskElapsed(RunConsole(c.program, dir.path(), c.input).out);
    EXPECT_EQ(out.find(kCreateFailureMessage), std::string::npos);
    alone[c.program + c.input] = out;
  }

  struct Round {
    const char* what;
    size_t together;
    RunOptions options;
  };
  std::vector<Round> rounds;
  if (UnderWine()) {
    rounds.push_back({"Windows consoles", 48, {}});
  } else {
    rounds.push_back({"as root", 48, {}});
    rounds.push_back({"as another user", 32, kUnprivileged});
    if (CanInjectFaults())
      rounds.push_back({"without unnamed files", 32, {false, 0, WithoutUnnamedFiles(dir.path())}});
  }
  for (const Round& round : rounds) {
    SCOPED_TRACE(std::to_string(round.together) + " consoles " + round.what);
    std::vector<Console> started;
    for (size_t i = 0; i < round.together; ++i) started.push_back(console(i));
    const std::vector<std::string> outputs = RunTogether(dir.path(), started, round.options);
    for (size_t i = 0; i < round.together; ++i)
      EXPECT_EQ(MaskElapsed(outputs[i]), alone[started[i].program + started[i].input])
          << started[i].program << " #" << i;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().extension(), ".quor") << "left behind: " << entry.path();
  }
}

}  // namespace
