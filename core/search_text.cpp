#include "search_text.h"

#include <cstring>

#include "search_plan.h"

void ChooseSearchText(const char* keyword, char* searchText) {
  // Every byte rewrites the flag, so only the last one counts. Bytes are
  // tested on their own: a GBK trail byte in A-Z or a-z counts as a letter.
  int letter = 0;
  const size_t length = strnlen(keyword, kKeywordMax);
  for (size_t i = 0; i < length; ++i) {
    const signed char c = static_cast<signed char>(keyword[i]);
    letter = (c >= 0x61 && c <= 0x7A) || (c >= 0x41 && c <= 0x5A) ? 1 : 0;
  }
  if (letter) {
    searchText[0] = '|';
    memcpy(searchText + 1, keyword, length);
    searchText[length + 1] = '|';
    searchText[length + 2] = '\0';
  } else {
    memcpy(searchText, keyword, length);
    searchText[length] = '\0';
  }
}
