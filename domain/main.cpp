// The single-domain console: the common vocabulary, then one domain. Built
// once per row of the build table in CMakeLists.txt beside this file, which
// gives each build its DOMAIN_TITLE and DOMAIN_FILE.
#include <cstdio>

#include "platform.h"
#include "query_loop.h"
#include "search_plan.h"
#include "tables.h"

#if !defined(DOMAIN_TITLE) || !defined(DOMAIN_FILE)
#error "build with DOMAIN_TITLE and DOMAIN_FILE from a row of the build table"
#endif

static_assert(IsDataFileNumber(DOMAIN_FILE) && DOMAIN_FILE != 0 &&
                  DOMAIN_FILE != 8 && DOMAIN_FILE != 22 && DOMAIN_FILE < 101,
              "files 0, 8, 22 and 101 to 104 have no single-domain console");

int main() {
  PlatformInitConsole();
  char names[2][kDataFileNameSize];
  FillDataFileName(names[0], 0);
  FillDataFileName(names[1], DOMAIN_FILE);
  const SearchStep steps[2] = {
      MakeSearchStep(0, names[0], kPlainCopyName),
      MakeSearchStep(DOMAIN_FILE, names[1], kPlainCopyName),
  };
  return QueryLoop(SearchPlan{steps, 2}, DOMAIN_TITLE, stdin, stdout);
}
