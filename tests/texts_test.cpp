/*
 * Pins down the program's fixed texts and tables: the byte lengths and leading bytes of the
 * prompt, header, summary, title and separator; a banner of three lines with no '%' or CR; one
 * scramble key and one label for each data file among the numbers 0 to 104; and the wrap-around
 * arithmetic of ElapsedSeconds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "query_loop.h"
#include "tables.h"
#include "texts.h"

namespace {

TEST(Texts, AreStoredAsGbkBytes) {
  EXPECT_EQ(strlen(kQueryPrompt), 46u);
  EXPECT_EQ(strlen(kQueryHeader), 74u);
  EXPECT_EQ(strlen(kSummaryLine), 42u);
  EXPECT_EQ(strlen(kQuorTitle), 16u);
  EXPECT_EQ(strlen(kSeparatorLine), 80u);
  EXPECT_EQ(std::string(kSeparatorLine), std::string(79, '-') + "\n");
  // "请" is B7 EB in GBK, "版" B0 E6.
  EXPECT_EQ(std::string(kQueryPrompt).substr(0, 3), "\n\xC7\xEB");
  EXPECT_EQ(std::string(kBannerAfterTitle).substr(0, 5), "1.0\xB0\xE6");
  EXPECT_EQ(std::string(FindCategoryLabel(0)), "<\xC6\xD5\xCD\xA8\xB4\xCA\xBB\xE3>%s");
}

TEST(Texts, BannerIsThreeLinesWithoutConversions) {
  const std::string banner = kBannerAfterTitle;
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 3);
  EXPECT_EQ(banner.back(), '\n');
  EXPECT_EQ(banner.find('%'), std::string::npos);
  EXPECT_EQ(banner.find('\r'), std::string::npos);
}

TEST(Tables, EveryDataFileHasOneKeyAndOneLabelEndingInItsOnlyConversion) {
  int files = 0;
  for (int file = 0; file <= 104; ++file) {
    if (!IsDataFileNumber(file)) {
      EXPECT_FALSE(HasScrambleKey(file)) << file;
      EXPECT_EQ(FindCategoryLabel(file), nullptr) << file;
      continue;
    }
    ++files;
    EXPECT_TRUE(HasScrambleKey(file)) << file;
    const char* label = FindCategoryLabel(file);
    ASSERT_NE(label, nullptr) << file;
    const std::string s = label;
    // The only '%' is the second-to-last byte, so each label ends in its single "%s" conversion
    // and takes exactly one string.
    EXPECT_EQ(s.find('%'), s.size() - 2) << file;
    EXPECT_EQ(s.substr(s.size() - 3), ">%s") << file;
    EXPECT_EQ(s[0], '<') << file;
  }
  EXPECT_EQ(files, 35);
  EXPECT_STREQ(FindCategoryLabel(101), FindCategoryLabel(104));
  EXPECT_STRNE(FindCategoryLabel(8), FindCategoryLabel(22));
}

TEST(ElapsedSeconds, CountsWholeMillisecondsAcrossTheWrap) {
  // Differences are taken modulo 2^32 milliseconds: from 0xFFFFFFFF-299 to 296 is 300 + 296 = 596
  // ms, and from 1 to 0 is 4294967295 ms, the longest span.
  EXPECT_DOUBLE_EQ(ElapsedSeconds(0xFFFFFFFFu - 299u, 296u), 0.596);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(1000u, 2234u), 1.234);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(7u, 7u), 0.0);
  EXPECT_DOUBLE_EQ(ElapsedSeconds(1u, 0u), 4294967.295);
  char text[64];
  snprintf(text, sizeof text, "%f", ElapsedSeconds(0xFFFFFFFFu - 299u, 296u));
  EXPECT_STREQ(text, "0.596000");
}

}  // namespace
