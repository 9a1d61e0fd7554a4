/*
 * Tests the decoding of one stored byte and of a whole stored stream. DescrambleByte is checked
 * against hand-traced vectors and then, for every key and stored byte 1 to 254, against plain =
 * stored + a + b modulo 256, with ScrambleByte as its inverse. Every key in kScrambleKeyTable must
 * be able to store the bytes of text. DescrambleFile is driven through tmpfile streams: the tests
 * check which stored bytes it drops, that it adds none, and which DescrambleResult it returns when
 * a read or a write fails part-way.
 */
#include "descramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "scramble.h"
#include "support.h"
#include "tables.h"

namespace {

// Complementing on both sides of the subtraction turns it into an addition, since ~(~s - a) = s +
// a. Each vector therefore reduces to stored + a + b modulo 256; for example, 0xF0 + 0x20 + 0xF5 =
// 0x205, which gives 0x05.
TEST(DescrambleByte, HandComputedVectors) {
  // A stored byte, the two key bytes, and the plain byte expected; `why` labels a failure.
  struct Case {
    unsigned char stored, a, b, plain;
    const char* why;
  } const cases[] = {
      // ~0x10=0xEF, -0x05=0xEA, ~=0x15, +0x20=0x35
      {0x10, 0x05, 0x20, 0x35, "no wrap"},
      // ~0x01=0xFE, -0xFF=0xFF, ~=0x00, +0x00=0x00: plain zero is written
      {0x01, 0xFF, 0x00, 0x00, "subtract wraps below zero"},
      // ~0xF0=0x0F, -0x20=0xEF, ~=0x10, +0xF5=0x05
      {0xF0, 0x20, 0xF5, 0x05, "both operations wrap"},
      // ~0x80=0x7F, -0x00=0x7F, ~=0x80, +0x7F=0xFF: plain 0xFF is written
      {0x80, 0x00, 0x7F, 0xFF, "plain 0xFF"},
      {0x41, 0x00, 0x00, 0x41, "zero key is the identity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescrambleByte(c.stored, ScrambleKey{c.a, c.b}), c.plain) << c.why;
  }
}

// Covers all 65,536 keys. Stored 0x00 and 0xFF are left out because DescrambleFile drops them
// before they are decoded.
TEST(DescrambleByte, IsAdditionOfBothKeysForEveryByteAndKey) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int s = 1; s < 255; ++s) {
        const ScrambleKey key{static_cast<unsigned char>(a), static_cast<unsigned char>(b)};
        const unsigned char plain = DescrambleByte(static_cast<unsigned char>(s), key);
        // The mask folds the carry away: s = 0x01, a = 0xFF, b = 0x00 gives 0x100, which masks to
        // 0x00.
        ASSERT_EQ(plain, (s + a + b) & 0xFF);
        // Scrambling the result must give back the exact stored byte, so each key is a bijection
        // on the stored range.
        ASSERT_EQ(ScrambleByte(plain, key), s);
      }
}

// A negative ScrambleByte result means the byte has no stored form under that key. A file whose
// key fails here could not hold ordinary text.
TEST(ScrambleKeyTable, EveryDataFileCanStoreTheBytesOfText) {
  // Tab, line feed, carriage return, 0x1A, zero and every printable or GBK
  // byte must have a stored form under every key.
  for (const ScrambleKeyEntry& e : kScrambleKeyTable) {
    // Zero, tab, line feed, carriage return and 0x1A.
    for (int c : {0x00, 0x09, 0x0A, 0x0D, 0x1A}) {
      EXPECT_GE(ScrambleByte(static_cast<unsigned char>(c), e.key), 0) << e.file << " " << c;
    }
    for (int c = 0x20; c <= 0xFE; ++c) {
      // DEL is the one byte in 0x20 to 0xFE that is not required.
      if (c == 0x7F) continue;
      EXPECT_GE(ScrambleByte(static_cast<unsigned char>(c), e.key), 0) << e.file << " " << c;
    }
  }
}

// Writes the stored bytes to an anonymous temporary file and rewinds it. It descrambles into a
// second temporary file and returns what that second file holds.
std::string Descramble(const std::string& stored, ScrambleKey key) {
  FILE* data = tmpfile();
  FILE* copy = tmpfile();
  fwrite(stored.data(), 1, stored.size(), data);
  rewind(data);
  DescrambleFile(data, copy, key);
  // DescrambleFile must have read the input to its end, not stopped at the first dropped byte.
  EXPECT_TRUE(feof(data));
  rewind(copy);
  std::string plain;
  // `c` is an int so that a plain 0xFF is not taken for EOF.
  for (int c; (c = getc(copy)) != EOF;) plain.push_back(static_cast<char>(c));
  fclose(data);
  fclose(copy);
  return plain;
}

// With this key, "\x11" becomes 0x41 ('A') and "\xD0" becomes 0x00. Stored 0x00 and 0xFF vanish,
// while plain 0x00, 0xFF, CR, LF and 0x1A pass through untranslated.
TEST(DescrambleFile, DropsStoredZeroAndFFAndAddsNothing) {
  const ScrambleKey key{0x10, 0x20};  // plain = stored + 0x30
  struct Case {
    std::string stored, plain;
    const char* why;
  } const cases[] = {
      {"", "", "empty file"},
      {std::string("\0\xFF\xFF\0", 4), "", "only dropped bytes"},
      {std::string("\x11\0\x12\xFF\x13", 5), "ABC", "neighbours close up"},
      {"\xDA", "\x0A", "plain line feed gets no carriage return"},
      {"\xD0\xCF", std::string("\0\xFF", 2), "plain 0x00 and 0xFF are written"},
      {"\xDD\xDA\xEA", "\x0D\x0A\x1A", "line end and 0x1A pass unchanged"},
  };
  for (const Case& c : cases) EXPECT_EQ(Descramble(c.stored, key), c.plain) << c.why;
}

// A stream of `bytes` that ends like a file.
FILE* Reader(const std::string& bytes) {
  FILE* f = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  // Reading must start at the first byte that was just written.
  rewind(f);
  return f;
}

// 10000 bytes fill more than one stdio buffer, so each failure strikes after some bytes have
// already moved. All three streams are opened when the array is built, before the loop runs.
TEST(DescrambleFile, SaysWhetherItReadAndWroteEverything) {
  const ScrambleKey key{0x10, 0x20};
  const std::string stored(10000, '\x11');  // more than a stream buffer holds
  struct Case {
    const char* what;
    FILE* data;
    FILE* copy;
    DescrambleResult result;
  } const cases[] = {
      {"every byte read and written", Reader(stored), tmpfile(), DescrambleResult::kComplete},
      {"a read fails part-way", FailingReader(stored), tmpfile(), DescrambleResult::kDataReadFailed},
      {"the disk is full", Reader(stored), fopen("/dev/full", "wb"), DescrambleResult::kCopyWriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null stream means the environment could not supply the case, for example when there is no
    // /dev/full.
    ASSERT_NE(c.data, nullptr);
    ASSERT_NE(c.copy, nullptr);
    EXPECT_EQ(DescrambleFile(c.data, c.copy, key), c.result);
    // Both streams are closed whatever the result was, so the next case starts with none left
    // open.
    fclose(c.data);
    fclose(c.copy);
  }
}

}  // namespace
