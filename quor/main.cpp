// quor: the all-domain console. Searches the common vocabulary, the main
// technical vocabulary (files 101 to 104) and every domain, in that order.
#include <cstdio>

#include "plan.h"
#include "platform.h"
#include "query_loop.h"
#include "search_plan.h"
#include "tables.h"
#include "texts.h"

namespace {

constexpr bool IsMainTechnical(int file) { return file >= 101 && file <= 104; }

}  // namespace

int main() {
  PlatformInitConsole();
  char names[kQuorPlanSteps][kDataFileNameSize];
  SearchStep steps[kQuorPlanSteps];
  for (int i = 0; i < kQuorPlanSteps; ++i) {
    const int file = kQuorPlanFiles[i];
    FillDataFileName(names[i], file);
    steps[i] = MakeSearchStep(
        file, names[i],
        IsMainTechnical(file) ? kDriveCPlainCopyName : kPlainCopyName);
  }
  return QueryLoop(SearchPlan{steps, kQuorPlanSteps}, kQuorTitle, stdin, stdout);
}
