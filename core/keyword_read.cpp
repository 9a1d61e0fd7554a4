#include "keyword_read.h"

#include "platform.h"
#include "search_plan.h"

static void Store(char* keyword, int* n, int c) {
  if (*n < kKeywordMax) keyword[(*n)++] = static_cast<char>(c);
}

bool ReadKeyword(FILE* in, char* keyword) {
  int c = PlatformGetc(in);
  if (c == EOF || c == 0x1A) return false;
  int n = 0;
  bool carriageReturn = false;  // one carriage return held back
  for (; c != EOF && c != '\n' && c != 0x1A; c = PlatformGetc(in)) {
    if (carriageReturn) Store(keyword, &n, '\r');
    carriageReturn = c == '\r';
    if (!carriageReturn) Store(keyword, &n, c);
  }
  if (carriageReturn && c != '\n') Store(keyword, &n, '\r');
  // The input ends at 0x1A: leave it to end the next read too.
  if (c == 0x1A) ungetc(c, in);
  keyword[n] = '\0';
  return true;
}
