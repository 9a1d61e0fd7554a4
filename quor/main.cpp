// quor: the all-domain console. Searches the common vocabulary, the main
// technical vocabulary (files 101 to 104) and every domain, in that order.
#include <cstdio>

#include "platform.h"
#include "query_loop.h"
#include "search_plan.h"
#include "tables.h"
#include "texts.h"

namespace {

constexpr int kPlanFiles[] = {0,  101, 102, 103, 104, 2,  3,  4,  5,
                              6,  7,   8,   9,   10,  11, 12, 13, 14,
                              15, 16,  17,  18,  19,  20, 21, 22, 23,
                              24, 25,  26,  27,  28,  29, 30, 31};
constexpr int kPlanSteps = sizeof kPlanFiles / sizeof kPlanFiles[0];
static_assert(kPlanSteps == 35);

constexpr bool IsMainTechnical(int file) { return file >= 101 && file <= 104; }

}  // namespace

int main() {
  PlatformInitConsole();
  char names[kPlanSteps][kDataFileNameSize];
  SearchStep steps[kPlanSteps];
  for (int i = 0; i < kPlanSteps; ++i) {
    const int file = kPlanFiles[i];
    FillDataFileName(names[i], file);
    steps[i] = MakeSearchStep(
        file, names[i],
        IsMainTechnical(file) ? kDriveCPlainCopyName : kPlainCopyName);
  }
  return QueryLoop(SearchPlan{steps, kPlanSteps}, kQuorTitle, stdin, stdout);
}
