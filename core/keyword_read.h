// Reading the keyword from standard input.
#pragma once

#include <cstdio>

// Reads one line of `in` into `keyword` (kKeywordSize bytes) without its line
// end. The input is read as raw bytes and the text rules are applied here:
// a carriage return directly before the line feed is dropped, any other
// carriage return stays, and a byte 0x1A ends the input. A line longer than
// kKeywordMax bytes keeps its first kKeywordMax bytes, less the first byte
// of a double-byte GBK character whose second byte is cut off; the rest of
// the line is read and dropped.
enum class KeywordRead {
  kLine,    // a keyword was read
  kEnded,   // the input ended before the line's first byte
  kFailed,  // the input could not be read; `keyword` holds no keyword
};
KeywordRead ReadKeyword(FILE* in, char* keyword);
