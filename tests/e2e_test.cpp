// End to end: the built quor in a fresh directory, keywords on standard
// input, the output compared byte for byte with the seconds masked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scramble.h"
#include "support.h"
#include "tables.h"
#include "texts.h"

namespace {

// The first data file after the common vocabulary that can store `plain`,
// or -1.
int FirstFileStoring(const std::string& plain) {
  // File 0 is skipped. `storable` short-circuits, so the scan stops calling ScrambleByte after the
  // first byte that has no stored form.
  for (int file : kQuorPlan) {
    if (file == 0) continue;
    bool storable = true;
    for (unsigned char c : plain) storable = storable && ScrambleByte(c, FindScrambleKey(file)) >= 0;
    if (storable) return file;
  }
  return -1;
}

// The dialogue of quor itself, with its title filled in.
std::string Dialogue(const std::vector<Query>& queries) {
  return Dialogue(kQuorTitle, queries);
}

// One end-to-end run: the data written, the standard input and the full expected output.
struct Case {
  const char* name;
  std::map<int, std::string> files;  // plain text of each data file
  // When true, every plan file is first written empty, so files not named in `files` exist and
  // report nothing. When false they are absent and print open failures.
  bool otherFilesEmpty;              // the remaining data files exist, empty
  std::string input;
  std::string expected;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;

  {  // Every file matches once: labels and plan order.
    // A non-matching "other" line precedes each hit. The count of 35 is one match per plan file,
    // and the body follows the plan's order.
    Case c{"labels and plan order", {}, false, "key\n", ""};
    std::string body;
    for (int file : kQuorPlan) {
      const std::string line = file == 0 ? "|key| 0\n" : "key " + std::to_string(file) + "\n";
      c.files[file] = "other\r\n" + line;
      body += Labelled(file, line);
    }
    c.expected = Dialogue({{"key", body, 35}});
    cases.push_back(c);
  }
  // The input has no final line feed, so the keyword is still taken at the end of input. The same
  // line in files 3 and 17 counts twice.
  cases.push_back({"the same line in two files is printed twice",
                   {{0, ""}, {3, "pump\n"}, {17, "pump\n"}},
                   true,
                   "pump",
                   Dialogue({{"pump", Labelled(3, "pump\n") + Labelled(17, "pump\n"), 2}})});
  // 25 common lines give 20, and file 2 adds one, for 21.
  cases.push_back({"common vocabulary stops at 20",
                   {{0, Repeat("|gas| n.\n", 25)}, {2, "gas\n"}},
                   true,
                   "gas\n",
                   Dialogue({{"gas", Repeat(Labelled(0, "|gas| n.\n"), 20) + Labelled(2, "gas\n"), 21}})});
  {  // 20 + 180 reach the limit in file 101; no later file is opened.
    // 20 + 180 = 200. The expected body holds no open failure, although the other files are
    // absent, because the walk stops at the limit.
    Case c{"the query stops at 200", {{0, Repeat("|q|\n", 30)}, {101, Numbered("q", 1, 300)}}, false, "q\n", ""};
    c.expected = Dialogue({{"q", Repeat(Labelled(0, "|q|\n"), 20) + LabelledEach(101, Numbered("q", 1, 180)), 200}});
    cases.push_back(c);
  }
  {  // A step entered at 199 reads on to its first match, then the walk ends.
    // 19 + 180 = 199. File 102's "none" does not match, "w-a" brings the count to 200, and "w-b"
    // is never printed.
    Case c{"a step entered at 199",
           {{0, Repeat("|w|\n", 19)}, {101, Numbered("w", 1, 180)}, {102, "none\nw-a\nw-b\n"}},
           false, "w\n", ""};
    c.expected = Dialogue({{"w", Repeat(Labelled(0, "|w|\n"), 19) + LabelledEach(101, Numbered("w", 1, 180)) +
                                     Labelled(102, "w-a\n"), 200}});
    cases.push_back(c);
  }
  // An empty keyword matches every line, so the first 20 of 30 and the first 180 of 300 are
  // printed.
  cases.push_back({"empty keyword: 20 from the common vocabulary, then 180",
                   {{0, Numbered("c", 1, 30)}, {101, Numbered("t", 1, 300)}},
                   false,
                   "\n",
                   Dialogue({{"", LabelledEach(0, Numbered("c", 1, 20)) + LabelledEach(101, Numbered("t", 1, 180)), 200}})});
  // The percent sequences must print as bytes and never act as format directives.
  cases.push_back({"percent signs in keyword and data print as they are",
                   {{0, "|100%s| all\n"}, {4, "load 100%s%d%n\n"}},
                   true,
                   "100%s\n",
                   Dialogue({{"100%s", Labelled(0, "|100%s| all\n") + Labelled(4, "load 100%s%d%n\n"), 2}})});
  {  // Only two files exist: every other one is reported where it stands.
    // Each absent plan file yields its open failure at its own place in plan order, between the
    // matches of files 0 and 5.
    Case c{"missing data files are reported in place", {{0, "|io| x\n"}, {5, "io port\n"}}, false, "io\n", ""};
    std::string body = Labelled(0, "|io| x\n");
    for (int file : kQuorPlan) {
      if (file == 0) continue;
      if (file == 5) body += Labelled(5, "io port\n");
      else body += OpenFailure(file);
    }
    c.expected = Dialogue({{"io", body, 2}});
    cases.push_back(c);
  }
  // The other files are absent, yet no failure prints, because after the 200th match no further
  // file is opened.
  cases.push_back({"a missing file after the limit reports nothing",
                   {{0, Repeat("|m|\n", 20)}, {101, Repeat("m\n", 180)}},
                   false,
                   "m\n",
                   Dialogue({{"m", Repeat(Labelled(0, "|m|\n"), 20) + Repeat(Labelled(101, "m\n"), 180), 200}})});
  {  // A long line is printed and counted piece by piece.
    // The 274-byte line splits at 254 bytes: "k", 252 dots and "k" fill the first piece, and the
    // rest, with CR LF made LF, is the second. Each piece that matches is printed and counted.
    const std::string line = "k" + std::string(252, '.') + "kk" + std::string(19, '.') + "\r\n";
    cases.push_back({"a long line gives two pieces",
                     {{0, ""}, {9, line}},
                     true,
                     "k\n",
                     Dialogue({{"k", Labelled(9, "k" + std::string(252, '.') + "k") +
                                         Labelled(9, "k" + std::string(19, '.') + "\n"), 2}})});
    // The keyword line "\r\n" is an empty keyword. "a\rb\r\r\n" keeps its lone CR and one CR while
    // only the final CR LF becomes LF. 0x1A ends the file, so only "c" is left of the last line.
    cases.push_back({"pieces and the line end are not translated twice",
                     {{0, ""}, {9, "a\rb\r\r\nc\x1A" "c\n"}},
                     true,
                     "\r\n",
                     Dialogue({{"", Labelled(9, "a\rb\r\n") + Labelled(9, "c"), 2}})});
  }
  // Only the final CR LF of "k\r\r\n" ends the keyword, leaving "k\r". That keyword ends in no
  // letter, so file 0 is searched as typed too.
  cases.push_back({"the keyword's line end is not translated twice",
                   {{0, "k\r0\nk0\n"}, {7, "k7\nk\r7\n"}},
                   true,
                   "k\r\r\n",
                   Dialogue({{"k\r", Labelled(0, "k\r0\n") + Labelled(7, "k\r7\n"), 2}})});
  // The remaining 9949 bytes of the long line are discarded rather than read as further keywords,
  // so the next query is "ok". File 6's "ok then" holds no 51 z's.
  cases.push_back({"a 10000-byte keyword line is cut to 51 bytes and does not leak",
                   {{0, "|" + std::string(51, 'z') + "|\n|ok|\n"}, {6, "ok then\n"}},
                   true,
                   std::string(10000, 'z') + "\nok\n",
                   Dialogue({{std::string(51, 'z'), Labelled(0, "|" + std::string(51, 'z') + "|\n"), 1},
                             {"ok", Labelled(0, "|ok|\n") + Labelled(6, "ok then\n"), 2}})});
  // Each keyword gets its own count of 2. File 31's line matches both keywords.
  cases.push_back({"several keywords, each counted on its own",
                   {{0, "|a| one\n|b| two\n"}, {31, "a b\n"}},
                   true,
                   "a\nb\n",
                   Dialogue({{"a", Labelled(0, "|a| one\n") + Labelled(31, "a b\n"), 2},
                             {"b", Labelled(0, "|b| two\n") + Labelled(31, "a b\n"), 2}})});
  // The common vocabulary is searched for "|abc|": "|abcd|", "xabc|" and "|abc n." fail, and the
  // bars may stand anywhere in the line. File 12 is searched for plain "abc".
  cases.push_back({"the common vocabulary matches a keyword ending in a letter between bars only",
                   {{0, "|abcd| n.\nxabc| n.\n|abc n.\nx|abc|y\n|abc| n.\n"}, {12, "abcde\n"}},
                   true,
                   "abc\n",
                   Dialogue({{"abc", Labelled(0, "x|abc|y\n") + Labelled(0, "|abc| n.\n") +
                                         Labelled(12, "abcde\n"), 3}})});
  // With a final digit no bars are added, so "mp3 player" in file 0 matches as well.
  cases.push_back({"a keyword ending in a digit is searched as typed everywhere",
                   {{0, "|mp3| n.\nmp3 player\n"}, {12, "mp3 file\n"}},
                   true,
                   "mp3\n",
                   Dialogue({{"mp3", Labelled(0, "|mp3| n.\n") + Labelled(0, "mp3 player\n") +
                                         Labelled(12, "mp3 file\n"), 3}})});
  {  // The longest keyword that ends in a letter keeps its whole pattern.
    // At the 51-byte cap the bars still apply: file 0's bare k51 line does not match, and file
    // 12's does.
    const std::string k51 = std::string(50, 'q') + "Z";
    cases.push_back({"a 51-byte keyword ending in a letter",
                     {{0, "|" + k51 + "|\n" + k51 + "\n"}, {12, k51 + "\n"}},
                     true,
                     k51 + "\n",
                     Dialogue({{k51, Labelled(0, "|" + k51 + "|\n") + Labelled(12, k51 + "\n"), 2}})});
  }
  {  // Keywords of every byte value: 0x0A ends one, 0x00 hides the rest of
     // it, 0x1A ends the input. Each line lies in the first file whose key
     // can store all of its bytes.
    Case c{"keywords of every byte value", {}, true, "", ""};
    std::vector<Query> queries;
    std::string keyword;
    // Flushes the keyword built so far. Its line "<keyword>" goes into the first file able to
    // store it, and the keyword is expected to match exactly that line.
    auto query = [&] {
      const std::string line = "<" + keyword + ">\n";
      const int file = FirstFileStoring(line);
      c.files[file] += line;
      c.input += keyword + "\n";
      queries.push_back({keyword, Labelled(file, line), 1});
      keyword.clear();
    };
    // LF and 0x1A are skipped because they would end the keyword or the input. A query is flushed
    // before the keyword would pass 50 bytes or hold a byte that no file can store alongside the
    // others.
    for (int b = 1; b < 256; ++b) {
      if (b == '\n' || b == 0x1A) continue;
      const std::string longer = keyword + static_cast<char>(b);
      if (longer.size() > 50 || FirstFileStoring("<" + longer + ">\n") < 0) query();
      keyword += static_cast<char>(b);
    }
    query();
    // The explicit length keeps the zero byte. The line prints only up to the zero, and the query
    // "%n%s" still finds it.
    c.files[2] += std::string("say %n%s%d\0 hidden\n", 20);
    // The zero hides "zz" from the keyword. 0x1A ends the input after "end", so "never read" is
    // never queried.
    c.input += std::string("%n%s\0zz\n", 8) + "end\x1A" "never read\n";
    queries.push_back({"%n%s", Labelled(2, "say %n%s%d"), 1});
    queries.push_back({"end", "", 0});
    c.expected = Dialogue(queries);
    cases.push_back(c);
  }
  {  // A line of 100 000 bytes is 394 pieces; a match across two is lost.
    // 100000 bytes make 393 full pieces of 254 bytes and a last piece of 178. The hit at 25410
    // lies inside piece 100. The one at 50799 spans pieces 199 and 200 and is lost. The one at
    // 99998 lies in the last piece.
    std::string line(100000, '.');
    for (size_t at : {254 * 100 + 10, 254 * 200 - 1, 100000 - 2}) line.replace(at, 2, "%n");
    cases.push_back({"a line of 100 000 bytes",
                     {{2, line + "\n"}},
                     true,
                     "%n\n",
                     Dialogue({{"%n", Labelled(2, line.substr(254 * 100, 254)) +
                                          Labelled(2, line.substr(254 * 393) + "\n"), 2}})});
  }
  {  // A megabyte of random bytes without line ends: pieces of 254 bytes,
     // each tested and printed up to its first zero byte.
    std::mt19937 random(8);
    std::string binary;
    // The fixed seed makes the megabyte the same on every run. Only bytes that are no line end, no
    // 0x1A and storable under file 3's key are kept.
    while (binary.size() < (1u << 20)) {
      const char b = static_cast<char>(random());
      if (b != '\n' && b != '\r' && b != 0x1A && ScrambleByte(b, FindScrambleKey(3)) >= 0)
        binary += b;
    }
    const std::string keyword = "\xB0\xA1";
    std::string body;
    int count = 0;
    // The expected body applies the console's rule to each 254-byte piece: cut it at its first
    // zero byte, then keep it if the keyword appears in what remains.
    for (size_t at = 0; at < binary.size(); at += 254) {
      const std::string piece = binary.substr(at, 254);
      const std::string shown = piece.substr(0, piece.find('\0'));
      if (shown.find(keyword) == std::string::npos) continue;
      body += Labelled(3, shown);
      ++count;
    }
    cases.push_back({"a data file of random bytes", {{3, binary}}, true, keyword + "\n",
                     Dialogue({{keyword, body, count}})});
  }
  // No character boundaries are respected: the two bytes match across neighbouring characters.
  cases.push_back({"matching is by bytes: 中 (D6 D0) lies across 字信 (D7 D6 D0 C5)",
                   {{0, ""}, {20, "数字信号 digital signal\n"}},
                   true,
                   "中\n",
                   Dialogue({{"中", Labelled(20, "数字信号 digital signal\n"), 1}})});
  cases.push_back({"no match anywhere",
                   {{0, "|x|\n"}},
                   true,
                   "nothing\n",
                   Dialogue({{"nothing", "", 0}})});
  return cases;
}

// The empty files are written first, so the case's own files overwrite them.
void Prepare(const ScopedTempDir& dir, const Case& c) {
  if (c.otherFilesEmpty)
    for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  for (const auto& [file, plain] : c.files) WriteDataFile(dir.path(), file, plain);
}

// The data files are read before the run and compared after it. This checks that the console never
// writes them and leaves no plain copy at either place.
TEST(QuorEndToEnd, Dialogues) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    Prepare(dir, c);
    std::map<std::string, std::string> before;
    for (int file : kQuorPlan) {
      const std::string path = dir.File(std::to_string(file) + ".quor");
      if (FileExists(path)) before[path] = ReadFile(path);
    }
    const ConsoleRun run = RunConsole("quor", dir.path(), c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(MaskElapsed(run.out), c.expected);
    EXPECT_FALSE(FileExists(dir.File("Temp_Test_Kestrow.wox")));
    EXPECT_FALSE(FileExists(DriveCPlainCopyPath(dir.path())));
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
  }
}

TEST(QuorEndToEnd, FullDialogueByteForByte) {
  // Written out in full once, so that no shared constant can hide a change.
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteDataFile(dir.path(), 0, "|pressure| n. 压力；压强\r\n");
  WriteDataFile(dir.path(), 2, "cabin pressure 座舱压力\r\n");
  const ConsoleRun run = RunConsole("quor", dir.path(), "pressure\n");
  EXPECT_EQ(MaskElapsed(run.out),
            "\n请输入要查询的词汇(Please input the keyword):"
            "-------------------------------------------------------------------------------\n"
            "您查找的词汇为(Keyword):pressure \n"
            "[普通词汇最多输出20个,科技词汇最多输出200个]\n"
            "\n"
            "<普通词汇>|pressure| n. 压力；压强\n"
            "<航海航天词汇>cabin pressure 座舱压力\n"
            "\n"
            "++++++共找到2个相关结果,耗时:#秒++++++\n"
            "quor科技英语词典1.0版  编制：quor词典工作室\n"
            "网址：http://www.quor-dict.example  http://quor.example.org\n"
            "电子邮件：support@quor-dict.example\n"
            "-------------------------------------------------------------------------------\n"
            "\n请输入要查询的词汇(Please input the keyword):");
  // The seconds print with three decimals of milliseconds and three zeros.
  const size_t at = run.out.find("耗时:");
  ASSERT_NE(at, std::string::npos);
  // Eight bytes after the label, such as "0.012000": index 1 is the point and indexes 5 to 7 are
  // the zeros. This holds only for a run under ten seconds.
  const std::string seconds = run.out.substr(at + std::string("耗时:").size(), 8);
  EXPECT_EQ(seconds.substr(1, 1), ".");
  EXPECT_EQ(seconds.substr(5, 3), "000");
}

// Stale copies at both copy names are neither printed nor left behind: the query finds no "stale"
// line.
TEST(QuorEndToEnd, StalePlainCopyIsCutAndRemoved) {
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteFile(dir.File("Temp_Test_Kestrow.wox"), "stale stale\n");
  WriteFile(DriveCPlainCopyPath(dir.path()), "stale stale\n");
  const ConsoleRun run = RunConsole("quor", dir.path(), "stale\n");
  EXPECT_EQ(MaskElapsed(run.out), Dialogue({{"stale", "", 0}}));
  EXPECT_FALSE(FileExists(dir.File("Temp_Test_Kestrow.wox")));
  EXPECT_FALSE(FileExists(DriveCPlainCopyPath(dir.path())));
}

TEST(QuorEndToEnd, ReadOnlyDataFileIsSearched) {
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteDataFile(dir.path(), 0, "|ro| only\n");
  // The directory stays writable for the unprivileged user, so only the read-only data file is at
  // stake.
  ASSERT_EQ(chmod(dir.File("0.quor").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const ConsoleRun run = RunConsole("quor", dir.path(), "ro\n", kUnprivileged);
  EXPECT_EQ(MaskElapsed(run.out), Dialogue({{"ro", Labelled(0, "|ro| only\n"), 1}}));
}

TEST(QuorEndToEnd, OutputIsTextWithThePlatformsLineEnds) {
  // Every line feed, of the texts and of the data, is written as the
  // platform's text line end (CR LF on Windows); a carriage return of the
  // data that is no line end stays as it is.
  ScopedTempDir dir;
  for (int file : kQuorPlan) WriteDataFile(dir.path(), file, "");
  WriteDataFile(dir.path(), 0, "|cr| a\rb\r\r\n");
  const ConsoleRun run = RunConsole("quor", dir.path(), "cr\n");
  // The raw bytes are compared, so the text line ends of the platform count too.
  EXPECT_EQ(MaskElapsed(run.raw),
            WithOutputLineEnds(Dialogue({{"cr", Labelled(0, "|cr| a\rb\r\n"), 1}})));
}

}  // namespace
