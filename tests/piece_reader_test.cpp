/*
 * Writes texts to a temporary file and checks the pieces ReadPiece returns for them. CR LF becomes
 * LF, a piece holds at most 254 bytes, and 0x1A ends the data, also where these fall at a boundary
 * of the reader's buffer.
 */
#include "piece_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Collects every piece until ReadPiece returns 0, so an empty copy gives no pieces at all.
std::vector<std::string> Pieces(const std::string& plain) {
  FILE* f = tmpfile();
  fwrite(plain.data(), 1, plain.size(), f);
  rewind(f);
  static CopyReader reader;  // 64 KiB: too big for a test's stack frame
  // The reader is static and shared by every call, so it must be set up again for each new file.
  InitCopyReader(&reader, f);
  std::vector<std::string> pieces;
  char line[kLineBufferSize];
  for (size_t n; (n = ReadPiece(&reader, line)) > 0;) pieces.emplace_back(line, n);
  fclose(f);
  return pieces;
}

std::string Bytes(size_t n, char c = 'x') { return std::string(n, c); }

TEST(ReadPiece, FollowsTheTextRulesAndThePieceLimit) {
  using V = std::vector<std::string>;
  struct Case {
    std::string plain;
    V pieces;
    const char* why;
  } const cases[] = {
      {"", V{}, "empty copy"},
      {"ab\ncd\n", V{"ab\n", "cd\n"}, "two lines"},
      {"ab", V{"ab"}, "last line without line feed"},
      {Bytes(253) + "\n", V{Bytes(253) + "\n"}, "253 bytes and LF: one piece"},
      {Bytes(254) + "\n", V{Bytes(254), "\n"}, "254 bytes: the LF alone follows"},
      {Bytes(255) + "\n", V{Bytes(254), "x\n"}, "255 bytes"},
      {Bytes(508) + "\n", V{Bytes(254), Bytes(254), "\n"}, "two full pieces"},
      {Bytes(253) + "\r\n", V{Bytes(253) + "\n"}, "CR LF counts as one byte"},
      {Bytes(254) + "\r\n", V{Bytes(254), "\n"}, "CR LF behind a full piece"},
      {"a\r\r\nb", V{"a\r\n", "b"}, "CR CR LF gives CR LF"},
      {"a\rb\n", V{"a\rb\n"}, "a lone CR stays"},
      {"ab\r", V{"ab\r"}, "CR at the end of the data stays"},
      {"ab\r\x1A" "cd\n", V{"ab\r"}, "CR before 0x1A stays"},
      {"ab\x1A" "cd\nef\n", V{"ab"}, "0x1A ends the data inside a piece"},
      {"ab\n\x1A", V{"ab\n"}, "0x1A at a line start"},
      {std::string("a\0b\n", 4), V{std::string("a\0b\n", 4)}, "zero byte kept"},
      {"\xB0\xA1\xFF\x80\n", V{"\xB0\xA1\xFF\x80\n"}, "high bytes unchanged"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces(c.plain), c.pieces) << c.why;
}

TEST(ReadPiece, CarriageReturnAtTheEndOfTheReadBuffer) {
  // Put a CR LF across the boundary of the reader's buffer.
  const size_t buffer = sizeof(CopyReader::buf);
  // Lines of 101 bytes, then x's up to buffer - 1 bytes: the CR is the buffer's last byte and its
  // LF the first byte of the next read.
  std::string plain;
  while (plain.size() + 101 <= buffer - 1) plain += Bytes(100) + "\n";
  plain += Bytes(buffer - 1 - plain.size());
  plain += "\r\nz\n";
  const std::vector<std::string> pieces = Pieces(plain);
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(pieces.back(), "z\n");
  // The CR LF split across two reads still becomes a single LF.
  EXPECT_EQ(pieces[pieces.size() - 2].back(), '\n');
  EXPECT_EQ(pieces[pieces.size() - 2].find('\r'), std::string::npos);
}

TEST(ReadPiece, EndMarkInALaterBlockEndsTheDataThere) {
  // Whatever follows a 0x1A is as if the data ended there, also when the
  // 0x1A lies at or just behind a boundary of the reader's buffer.
  const size_t buffer = sizeof(CopyReader::buf);
  // The last line may be cut short by the resize, so a text need not end in a line feed.
  auto Lines = [](size_t n) {
    std::string text;
    while (text.size() < n) text += Bytes(99) + "\n";
    text.resize(n);
    return text;
  };
  // The 0x1A lands at the first byte of the next block behind a CR, at that first byte, three
  // bytes into the block, and as the buffer's last byte.
  const std::string before[] = {Lines(buffer - 1) + "\r", Lines(buffer), Lines(buffer + 3),
                                Lines(buffer - 1)};
  for (const std::string& text : before) {
    const std::vector<std::string> pieces = Pieces(text + "\x1A" "z\r\nz\n");
    EXPECT_EQ(pieces, Pieces(text)) << text.size() << " bytes before the 0x1A";
  }
  // The CR that ends before[0] is kept, as it precedes the 0x1A and not an LF.
  EXPECT_EQ(Pieces(before[0]).back().back(), '\r') << "CR before 0x1A stays";
}

}  // namespace
