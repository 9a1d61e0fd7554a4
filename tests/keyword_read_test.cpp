/*
 * Tests ReadKeyword, which takes one line of input into a kKeywordSize buffer and reports kLine,
 * kEnded or kFailed. The first test passes each input through a temporary file and collects
 * keywords for as long as reads give lines. The second checks the exact order of results, and uses
 * FailingReader where reads must fail once the input is used up.
 */
#include "keyword_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "search_plan.h"
#include "support.h"

namespace {

// Every keyword that ReadKeyword takes from `input`, up to its end.
std::vector<std::string> Keywords(const std::string& input) {
  FILE* f = tmpfile();
  // The input is written and then rewound, so ReadKeyword reads it from its first byte.
  fwrite(input.data(), 1, input.size(), f);
  rewind(f);
  std::vector<std::string> keywords;
  char keyword[kKeywordSize];
  while (ReadKeyword(f, keyword) == KeywordRead::kLine) {
    keywords.emplace_back(keyword);
    // Caps the list at 101 keywords, so a read that keeps reporting lines cannot loop forever; no
    // case expects that many.
    if (keywords.size() > 100) break;
  }
  fclose(f);
  return keywords;
}

TEST(ReadKeyword, AppliesTheLineRulesAndTheBufferLimit) {
  using V = std::vector<std::string>;
  // 51 bytes is the longest keyword kept whole; each longer line is cut to it, and its tail is
  // dropped rather than read as the next keyword.
  const std::string k51(51, 'k');
  struct Case {
    std::string input;
    V keywords;
    const char* why;
  } const cases[] = {
      {"", V{}, "no input at all"},
      {"abc\n", V{"abc"}, "one line"},
      {"abc", V{"abc"}, "last line without line feed"},
      {"\n\n", V{"", ""}, "empty lines are empty keywords"},
      {"abc\r\ndef\r\n", V{"abc", "def"}, "CR before LF dropped"},
      {"a\rb\n", V{"a\rb"}, "other CR kept"},
      {"ab\r\r\n", V{"ab\r"}, "only the CR before LF is dropped"},
      {"ab\r", V{"ab\r"}, "CR at the end of input kept"},
      {"ab\x1A" "cd\n", V{"ab"}, "0x1A ends the input"},
      {"ab\n\x1A" "cd\n", V{"ab"}, "0x1A at a line start"},
      {k51 + "\nx\n", V{k51, "x"}, "51 bytes fit"},
      {k51 + "TAIL\nx\n", V{k51, "x"}, "longer lines keep 51 bytes"},
      {std::string(10000, 'z') + "\nnext\n", V{std::string(51, 'z'), "next"},
       "a 10000-byte line does not leak into the next"},
      {"100%s\n", V{"100%s"}, "percent kept"},
      {Repeat("压", 25) + "a\n", V{Repeat("压", 25) + "a"}, "51 bytes of GBK fit"},
      {Repeat("压", 26) + "\n", V{Repeat("压", 25)}, "a cut keeps no half character"},
      {"a" + Repeat("压", 26) + "\n", V{"a" + Repeat("压", 25)}, "cut on a whole character"},
      {Repeat("压", 25) + "\xB9\n", V{Repeat("压", 25) + "\xB9"}, "an uncut line is kept as typed"},
  };
  for (const Case& c : cases) EXPECT_EQ(Keywords(c.input), c.keywords) << c.why;
}

TEST(ReadKeyword, InputThatCannotBeReadGivesNoKeyword) {
  // A line that a failed read cuts short is no keyword, nor is the end of
  // input a failure.
  struct Case {
    std::string input;
    bool failing;  // reads fail once the input is used up
    std::vector<KeywordRead> reads;
  } const cases[] = {
      {"ab\n", false, {KeywordRead::kLine, KeywordRead::kEnded}},
      {"ab\n", true, {KeywordRead::kLine, KeywordRead::kFailed}},
      {"ab\ncd", true, {KeywordRead::kLine, KeywordRead::kFailed}},
      {"", true, {KeywordRead::kFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + (c.failing ? " (failing)" : ""));
    // FailingReader already holds its input, while a tmpfile still needs it written and rewound.
    FILE* f = c.failing ? FailingReader(c.input) : tmpfile();
    ASSERT_NE(f, nullptr);
    if (!c.failing) {
      fwrite(c.input.data(), 1, c.input.size(), f);
      rewind(f);
    }
    char keyword[kKeywordSize];
    // One call per expected result, in order: for failing "ab\ncd", the unfinished "cd" gives
    // kFailed, not a keyword.
    for (const KeywordRead expected : c.reads) EXPECT_EQ(ReadKeyword(f, keyword), expected);
    fclose(f);
  }
}

}  // namespace
