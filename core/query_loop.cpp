#include "query_loop.h"

#include <cstring>

#include "keyword_read.h"
#include "platform.h"
#include "search_step.h"
#include "texts.h"

double ElapsedSeconds(uint32_t start, uint32_t end) {
  const uint32_t ms = end - start;  // modulo 2^32
  return static_cast<double>(ms) / 1000.0;
}

// True when no step before step `i` of `plan` uses its plain-copy name: that
// step clears, once a query, what ended consoles left beside the name.
static bool FirstOfItsCopyName(const SearchPlan& plan, int i) {
  for (int j = 0; j < i; ++j)
    if (strcmp(plan.steps[j].plainCopyName, plan.steps[i].plainCopyName) == 0) return false;
  return true;
}

int QueryLoop(const SearchPlan& plan, const char* title, FILE* in, FILE* out) {
  char keyword[kKeywordSize] = {};
  char searchText[kSearchTextSize] = {};
  for (;;) {
    int resultCount = 0;
    fputs(kQueryPrompt, out);
    // Output that can no longer be written (a full disk, a closed pipe)
    // ends the console with a failure; no further keyword is read.
    if (fflush(out) != 0 || ferror(out)) return 1;
    const KeywordRead read = ReadKeyword(in, keyword);
    if (read == KeywordRead::kEnded) return 0;
    if (read == KeywordRead::kFailed) return 1;
    ClearConsole(out);
    fputs(kSeparatorLine, out);
    fprintf(out, kQueryHeader, keyword);

    const uint32_t start = TickCountMs();
    for (int i = 0; i < plan.count; ++i) {
      if (i > 0 && resultCount >= kQueryLimit) break;
      RunSearchStep(plan.steps[i], FirstOfItsCopyName(plan, i), keyword, searchText,
                    &resultCount, out);
    }
    const uint32_t end = TickCountMs();

    fprintf(out, kSummaryLine, resultCount, ElapsedSeconds(start, end));
    fputs(title, out);
    fputs(kBannerAfterTitle, out);
    fputs(kSeparatorLine, out);
    fflush(out);
  }
}
