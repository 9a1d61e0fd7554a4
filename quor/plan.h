// The data files that quor searches, in the order it searches them: the
// common vocabulary, the main technical vocabulary, then every domain.
#pragma once

constexpr int kQuorPlanFiles[] = {0,  101, 102, 103, 104, 2,  3,  4,  5,
                                  6,  7,   8,   9,   10,  11, 12, 13, 14,
                                  15, 16,  17,  18,  19,  20, 21, 22, 23,
                                  24, 25,  26,  27,  28,  29, 30, 31};
constexpr int kQuorPlanSteps = sizeof kQuorPlanFiles / sizeof kQuorPlanFiles[0];
static_assert(kQuorPlanSteps == 35);
