// The sample dictionary the build makes from data/: every data file holds
// exactly its UTF-8 source in GBK with CR LF line ends, and quor started in
// a copy of it finds a common word across many vocabularies.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "descramble.h"
#include "support.h"
#include "tables.h"
#include "texts.h"

namespace {

// quor's search order.
constexpr int kPlan[] = {0,  101, 102, 103, 104, 2,  3,  4,  5,  6,  7,  8,
                         9,  10,  11,  12,  13,  14, 15, 16, 17, 18, 19, 20,
                         21, 22,  23,  24,  25,  26, 27, 28, 29, 30, 31};

std::string DataFileName(int file) { return std::to_string(file) + ".quor"; }

std::string BuiltDataFile(int file) {
  return std::string(QUOR_DICT_DIR) + "/" + DataFileName(file);
}

// The UTF-8 source of data file `file`, read as it is.
std::string Source(int file) {
  const std::string path = std::string(QUOR_DATA_SOURCE_DIR) + "/" +
                           std::to_string(file) + ".txt";
  const std::string text = ReadFile(path);
  EXPECT_FALSE(text.empty()) << "cannot read " << path;
  return text;
}

// `utf8` in GBK; fails the test for text GBK has no code for.
std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert UTF-8 to GBK";
    return "";
  }
  std::string in = utf8;
  std::string out(in.size() * 2 + 1, '\0');
  char* from = in.data();
  size_t fromLeft = in.size();
  char* to = out.data();
  size_t toLeft = out.size();
  if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1))
    ADD_FAILURE() << "not convertible to GBK at byte " << (from - in.data());
  iconv_close(cd);
  out.resize(out.size() - toLeft);
  return out;
}

// The source's lines, each with its line feed. A source must end in a line
// feed: its last line would otherwise print without one.
std::vector<std::string> SourceLines(int file) {
  const std::string text = Source(file);
  EXPECT_TRUE(!text.empty() && text.back() == '\n')
      << file << ".txt does not end in a line feed";
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('\n', from);
    to = to == std::string::npos ? text.size() : to + 1;
    std::string line = text.substr(from, to - from);
    // A source saved with CR LF line ends means the same text.
    if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
    lines.push_back(line);
    from = to;
  }
  return lines;
}

TEST(SampleDictionary, EveryDataFileIsItsSourceInGbkWithCrLf) {
  for (const ScrambleKeyEntry& entry : kScrambleKeyTable) {
    SCOPED_TRACE("data file " + DataFileName(entry.file));
    const std::vector<std::string> lines = SourceLines(entry.file);
    EXPECT_GE(lines.size(), 25u) << "a vocabulary holds at least 25 entries";
    std::string expected;
    for (const std::string& line : lines) {
      std::string gbk = ToGbk(line);
      if (!gbk.empty() && gbk.back() == '\n') gbk.insert(gbk.size() - 1, "\r");
      expected += gbk;
      // The common vocabulary is searched for "|keyword|": a headword
      // outside its bars is never found.
      if (entry.file == 0) {
        EXPECT_TRUE(line[0] == '|' && line.find("| ") != std::string::npos)
            << "not a |headword| entry: " << line;
      }
    }

    const std::string stored = ReadFile(BuiltDataFile(entry.file));
    std::string plain;
    for (unsigned char c : stored) {
      // The consoles drop these, so the text would lose a byte.
      ASSERT_TRUE(c != 0x00 && c != 0xFF) << "stored byte 0x" << std::hex << int(c);
      plain.push_back(static_cast<char>(DescrambleByte(c, entry.key)));
    }
    EXPECT_EQ(plain, expected);
  }
}

TEST(SampleDictionary, QuorFindsPressureInManyVocabularies) {
  ScopedTempDir dir;
  for (int file : kPlan)
    WriteFile(dir.File(DataFileName(file)), ReadFile(BuiltDataFile(file)));

  // Every source line holding the keyword, in search order, behind its label.
  std::string body;
  int count = 0;
  for (int file : kPlan) {
    for (const std::string& line : SourceLines(file)) {
      if (line.find(file == 0 ? "|pressure|" : "pressure") == std::string::npos) continue;
      body += Labelled(file, ToGbk(line));
      ++count;
    }
  }
  ASSERT_LE(count, 200) << "the sample is meant to show every match";

  const ConsoleRun run = RunConsole("quor", dir.path(), "pressure\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(MaskElapsed(run.out),
            kQueryPrompt + QueryOutput("pressure", body, count, kQuorTitle));

  // What the README promises a first query shows, whatever the sources say.
  EXPECT_NE(run.out.find(Labelled(0, "|pressure| n. 压力；压强\n")), std::string::npos);
  std::set<std::string> otherLabels;
  for (const CategoryLabelEntry& entry : kCategoryLabelTable) {
    const std::string label(entry.label, strlen(entry.label) - 2);  // without "%s"
    if (entry.file != 0 && run.out.find("\n" + label) != std::string::npos)
      otherLabels.insert(label);
  }
  EXPECT_GE(otherLabels.size(), 3u);
  for (int file : kPlan) {
    char openFailure[128];
    snprintf(openFailure, sizeof openFailure, kOpenFailureMessage, DataFileName(file).c_str());
    EXPECT_EQ(run.out.find(openFailure), std::string::npos) << DataFileName(file);
  }
}

}  // namespace
