// Fuzzes the read-back of a plain copy and its scan with arbitrary bytes and
// an arbitrary search text, checking what must hold for any input:
// - the pieces together are the bytes before the first 0x1A, with every
//   carriage return that directly precedes a line feed removed;
// - a piece holds at most 254 bytes, a line feed only as its last byte, and
//   ends short of 254 bytes only at a line feed or at the end of the data;
// - the scan prints exactly the label and the piece (up to its first zero
//   byte) of each piece that contains the search text, in order, and stops
//   once the count reaches its threshold.
//
// Input: byte 0 the search text's length, byte 1 the threshold (20 or 200)
// and the count to start from, byte 2 a padding that puts the rest across
// the reader's buffer boundary, then the search text, then the plain copy.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "piece_reader.h"
#include "search_plan.h"
#include "search_step.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "broken: %s\n", what);
  abort();
}

CopyReader reader;  // too large for the stack

FILE* OpenBytes(const std::string& bytes) {
  // fmemopen refuses a zero size on some C libraries.
  return bytes.empty() ? fopen("/dev/null", "rb")
                       : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}

std::vector<std::string> Pieces(const std::string& plain) {
  std::vector<std::string> pieces;
  FILE* f = OpenBytes(plain);
  Check(f != nullptr, "the plain bytes cannot be opened");
  InitCopyReader(&reader, f);
  char line[kLineBufferSize];
  for (size_t n; (n = ReadPiece(&reader, line)) > 0;) {
    Check(n <= kPieceMax, "a piece is longer than 254 bytes");
    Check(line[n] == '\0', "a piece is not ended by a zero byte");
    pieces.emplace_back(line, n);
  }
  fclose(f);
  return pieces;
}

std::string TextRules(const std::string& plain) {
  std::string text;
  for (size_t i = 0; i < plain.size() && plain[i] != 0x1A; ++i)
    if (!(plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n')) text += plain[i];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t textLength = data[0] % kSearchTextSize;
  const int threshold = data[1] & 1 ? kQueryLimit : kCommonVocabularyLimit;
  const int start = (data[1] >> 1) % threshold;
  const size_t padding = data[2] >= 0xF0 ? sizeof reader.buf - (data[2] & 0x0F) : 0;
  data += 3;
  size -= 3;
  if (textLength > size) return 0;
  char searchText[kSearchTextSize] = {};
  memcpy(searchText, data, textLength);
  const std::string plain = std::string(padding, 'p') +
                            std::string(reinterpret_cast<const char*>(data) + textLength,
                                        size - textLength);

  const std::vector<std::string> pieces = Pieces(plain);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    const size_t lineFeed = p.find('\n');
    Check(lineFeed == std::string::npos || lineFeed == p.size() - 1,
          "a line feed inside a piece");
    Check(lineFeed != std::string::npos || p.size() == kPieceMax || i == pieces.size() - 1,
          "a short piece without a line feed before the end");
    joined += p;
  }
  Check(joined == TextRules(plain), "the pieces are not the text of the plain bytes");

  static const char kLabel[] = "<label>%s";
  std::string expected;
  int expectedCount = start;
  for (const std::string& p : pieces) {
    const char* shown = p.c_str();
    if (strstr(shown, searchText) != nullptr) {
      expected += "<label>" + std::string(shown);
      ++expectedCount;
    }
    if (expectedCount >= threshold) break;
  }

  char* printed = nullptr;
  size_t printedSize = 0;
  FILE* out = open_memstream(&printed, &printedSize);
  FILE* copy = OpenBytes(plain);
  Check(out != nullptr && copy != nullptr, "cannot open the scan's streams");
  InitCopyReader(&reader, copy);
  int count = start;
  const bool complete = ScanPlainCopy(&reader, searchText, kLabel, threshold, &count, out);
  fclose(copy);
  Check(complete, "the scan reported a failed read of bytes in memory");
  fclose(out);
  Check(count <= threshold, "the count passed the threshold");
  Check(count == expectedCount, "the count differs from the matching pieces");
  Check(std::string(printed, printedSize) == expected,
        "the output is not the label and piece of every match");
  free(printed);
  return 0;
}
