#include "keyword_read.h"

#include "platform.h"
#include "search_plan.h"

namespace {

struct Keyword {
  char* bytes;
  int length;
  bool cut;          // bytes of the line were dropped
  bool leadPending;  // the last byte kept opens a double-byte character
};

void Store(Keyword* k, int c) {
  if (k->length == kKeywordMax) {
    k->cut = true;
    return;
  }
  k->bytes[k->length++] = static_cast<char>(c);
  k->leadPending = !k->leadPending && c >= 0x81 && c <= 0xFE;
}

}  // namespace

KeywordRead ReadKeyword(FILE* in, char* keyword) {
  int c = PlatformGetc(in);
  if (c == EOF || c == 0x1A) return ferror(in) ? KeywordRead::kFailed : KeywordRead::kEnded;
  Keyword k{keyword, 0, false, false};
  bool carriageReturn = false;  // one carriage return held back
  for (; c != EOF && c != '\n' && c != 0x1A; c = PlatformGetc(in)) {
    if (carriageReturn) Store(&k, '\r');
    carriageReturn = c == '\r';
    if (!carriageReturn) Store(&k, c);
  }
  // A line cut short by a failed read is no keyword.
  if (c == EOF && ferror(in)) return KeywordRead::kFailed;
  if (carriageReturn && c != '\n') Store(&k, '\r');
  // A line cut short keeps no half of a GBK character at its end.
  if (k.cut && k.leadPending) --k.length;
  // The input ends at 0x1A: leave it to end the next read too.
  if (c == 0x1A) ungetc(c, in);
  keyword[k.length] = '\0';
  return KeywordRead::kLine;
}
