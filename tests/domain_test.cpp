// The 28 single-domain consoles, run as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "support.h"
#include "tables.h"
#include "texts.h"

namespace {

// One console: its program name and the number of the data file it searches besides the common
// vocabulary.
struct DomainRow {
  const char* name;
  int file;
};

// The build table, as domain/CMakeLists.txt wrote it.
constexpr DomainRow kDomainBuilds[] = {
#include "domain_builds.inc"
};

// The names must be distinct and each program must be built. Together the rows must cover exactly
// the domain file numbers.
TEST(DomainBuildTable, HasOneConsoleForEveryDomainAndNoOther) {
  std::set<std::string> names;
  std::set<int> files;
  for (const DomainRow& row : kDomainBuilds) {
    names.insert(row.name);
    files.insert(row.file);
    EXPECT_TRUE(FileExists(ProgramPath(row.name))) << row.name;
  }
  std::set<int> domains;
  // Thirty numbers minus 8 and 22 leaves 28, the count the names must reach.
  for (int file = 2; file <= 31; ++file)
    if (file != 8 && file != 22) domains.insert(file);
  EXPECT_EQ(names.size(), 28u);
  EXPECT_EQ(files, domains);
}

// Every plan file holds one matching line. File 0 uses the bar form the common vocabulary is
// searched with, and each other file names its own number, so a console that read a foreign file
// would print an extra line.
TEST(DomainConsoles, EachSearchesTheCommonVocabularyAndItsOwnDomainOnly) {
  ScopedTempDir dir;
  for (int file : kQuorPlan)
    WriteDataFile(dir.path(), file, file == 0 ? "|hit| common\n" : "hit " + std::to_string(file) + "\n");
  // The vocabularies without a console of their own are directories here:
  // a console that opened one would report it.
  for (int file : {8, 22, 101, 102, 103, 104}) {
    // The plain data file is replaced by a directory of the same name. Opening it as a vocabulary
    // would then fail visibly.
    const std::string path = dir.File(std::to_string(file) + ".quor");
    ASSERT_EQ(remove(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  // Only quor's main-technical steps use the drive-C plain copy; a console
  // that tried to create it would report a failure here.
  ASSERT_EQ(mkdir(DriveCPlainCopyPath(dir.path()).c_str(), 0755), 0);
  // Each console must print exactly the common line and its own file's line, counting 2.
  for (const DomainRow& row : kDomainBuilds) {
    SCOPED_TRACE(row.name);
    const ConsoleRun run = RunConsole(row.name, dir.path(), "hit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(MaskElapsed(run.out),
              Dialogue(row.name, {{"hit",
                                   Labelled(0, "|hit| common\n") +
                                       Labelled(row.file, "hit " + std::to_string(row.file) + "\n"),
                                   2}}));
    // A console must leave no plain copy in the working directory after its run.
    EXPECT_FALSE(FileExists(dir.File("Temp_Test_Kestrow.wox")));
  }
}

// File 6 is quortam's domain, as its label shows. The CR LF ends of the data print as bare line
// feeds.
TEST(DomainConsoles, FullDialogueByteForByte) {
  ScopedTempDir dir;
  WriteDataFile(dir.path(), 0, "|dose| n. 剂量\r\n");
  WriteDataFile(dir.path(), 6, "dose rate 剂量率\r\nlethal dose 致死量\r\n");
  const ConsoleRun run = RunConsole("quortam", dir.path(), "dose\n");
  EXPECT_EQ(MaskElapsed(run.out),
            "\n请输入要查询的词汇(Please input the keyword):"
            "-------------------------------------------------------------------------------\n"
            "您查找的词汇为(Keyword):dose \n"
            "[普通词汇最多输出20个,科技词汇最多输出200个]\n"
            "\n"
            "<普通词汇>|dose| n. 剂量\n"
            "<医学制药词汇>dose rate 剂量率\n"
            "<医学制药词汇>lethal dose 致死量\n"
            "\n"
            "++++++共找到3个相关结果,耗时:#秒++++++\n"
            "quortam1.0版  编制：quor词典工作室\n"
            "网址：http://www.quor-dict.example  http://quor.example.org\n"
            "电子邮件：support@quor-dict.example\n"
            "-------------------------------------------------------------------------------\n"
            "\n请输入要查询的词汇(Please input the keyword):");
}

// quorpelt's domain is file 16. In the first case 30 common matches are cut to 20, and 300 domain
// matches to 180, so the total is 200. An empty keyword matches every line.
TEST(DomainConsoles, LimitsAndFailures) {
  struct Case {
    const char* why;
    std::string common, domain;  // plain text; domain "-" means missing
    std::string input;
    Query query;
  } const cases[] = {
      {"20 from the common vocabulary, then at most 180",
       Repeat("|n|\n", 30), Numbered("n", 1, 300), "n\n",
       {"n", Repeat(Labelled(0, "|n|\n"), 20) + LabelledEach(16, Numbered("n", 1, 180)), 200}},
      {"empty keyword", Numbered("c", 1, 25), Numbered("d", 1, 190), "\n",
       {"", LabelledEach(0, Numbered("c", 1, 20)) + LabelledEach(16, Numbered("d", 1, 180)), 200}},
      {"a missing domain file is reported after the common lines",
       "|sum| n.\n", "-", "sum\n", {"sum", Labelled(0, "|sum| n.\n") + OpenFailure(16), 1}},
      {"the domain step searches the keyword as typed",
       "|sum| n.\nsummary\n", "checksum\n", "sum\n",
       {"sum", Labelled(0, "|sum| n.\n") + Labelled(16, "checksum\n"), 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScopedTempDir dir;
    WriteDataFile(dir.path(), 0, c.common);
    // "-" leaves file 16 absent, so the console reports its open failure.
    if (c.domain != "-") WriteDataFile(dir.path(), 16, c.domain);
    const ConsoleRun run = RunConsole("quorpelt", dir.path(), c.input);
    EXPECT_EQ(MaskElapsed(run.out), Dialogue("quorpelt", {c.query}));
  }
}

// File 29 holds the same lines for both programs. Its middle line, "steel wire", has no "cable"
// and must not print.
TEST(DomainConsoles, PrintTheirDomainLinesAsQuorDoes) {
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  const std::string lines = "cable tray 电缆桥架\r\ncable\r\nsteel wire\r\ncable joint 电缆接头\r\n";
  WriteDataFile(dir.path(), 29, lines);
  const std::string quor = MaskElapsed(RunConsole("quor", dir.path(), "cable\n").out);
  const std::string quorvel = MaskElapsed(RunConsole("quorvel", dir.path(), "cable\n").out);
  const std::string expected = Labelled(29, "cable tray 电缆桥架\n") + Labelled(29, "cable\n") +
                               Labelled(29, "cable joint 电缆接头\n");
  // quor prints every plan file, so only the presence of the file-29 block is checked; quorvel's
  // whole dialogue is compared.
  EXPECT_NE(quor.find(expected), std::string::npos);
  EXPECT_EQ(quorvel, Dialogue("quorvel", {{"cable", expected, 3}}));
}

}  // namespace
