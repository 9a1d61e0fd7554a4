/*
 * Checks that ChooseSearchText puts '|' before and after the keyword only when its last byte is an
 * ASCII letter, empties the buffer for an empty keyword even after a longer one, and keeps both
 * bars for keywords of up to 51 bytes.
 */
#include "search_text.h"

#include <gtest/gtest.h>

#include <string>

#include "search_plan.h"

namespace {

// The conversion to std::string copies the buffer up to its first zero byte.
std::string Choose(const std::string& keyword) {
  char text[kSearchTextSize];
  ChooseSearchText(keyword.c_str(), text);
  return text;
}

TEST(ChooseSearchText, BoundaryPatternOnlyWhenTheLastByteIsAnAsciiLetter) {
  // Bytes 0x40, 0x5B, 0x60 and 0x7B lie just outside 'A'–'Z' and 'a'–'z', and earlier bytes do not
  // matter: "1a" gets bars, "abc1" does not.
  struct Case {
    std::string keyword, text;
  } const cases[] = {
      {"abc", "|abc|"},
      {"ABC", "|ABC|"},
      {"a", "|a|"},
      {"1a", "|1a|"},
      {"abc1", "abc1"},
      {"a1", "a1"},
      {"abc ", "abc "},
      {"a|b", "|a|b|"},
      {"", ""},
      {"x\x40", "x\x40"},
      {"x\x41", "|x\x41|"},
      {"x\x5A", "|x\x5A|"},
      {"x\x5B", "x\x5B"},
      {"x\x60", "x\x60"},
      {"x\x61", "|x\x61|"},
      {"x\x7A", "|x\x7A|"},
      {"x\x7B", "x\x7B"},
      {"abc\x81\x41", "|abc\x81\x41|"},  // GBK trail byte equal to "A"
      {"压力", "压力"},                   // both bytes 0xA1 or above
      {"a\xE1", "a\xE1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Choose(c.keyword), c.text) << c.keyword;
}

TEST(ChooseSearchText, EmptyKeywordAfterAnotherLeavesNothingBehind) {
  char text[kSearchTextSize];
  ChooseSearchText("pressure", text);
  ChooseSearchText("", text);
  EXPECT_STREQ(text, "");
}

TEST(ChooseSearchText, LongestKeywordsKeepTheirWholeSearchText) {
  const std::string letters48(48, 'k');
  EXPECT_EQ(Choose(letters48), "|" + letters48 + "|");
  const std::string letters51(51, 'k');
  EXPECT_EQ(Choose(letters51), "|" + letters51 + "|");  // 53 bytes
  const std::string digits51(51, '7');
  EXPECT_EQ(Choose(digits51), digits51);
}

}  // namespace
