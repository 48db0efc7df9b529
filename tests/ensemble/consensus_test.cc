#include "ensemble/consensus.h"

#include <gtest/gtest.h>

#include "tests/ensemble/ensemble_test_util.h"

namespace {

// Relabelling against the solution with one group less: row r of the cross
// tabulation gives label r to the first column (among those not yet taken)
// with its largest count.
TEST(Relabel, EachGroupOfTheSmallerSolutionPassesItsLabelOn) {
  struct CRow {
    std::initializer_list<int32_t> previous, current, expected;
    int32_t k;
  };
  const CRow rows[] = {
      // previous group 0 mostly sits in current 2, group 1 in current 0:
      // 2 -> 0, 0 -> 1, and the rest (1) -> 2.
      {{0, 0, 0, 1, 1, 1, 0}, {2, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 1, 1, 2, 2}, 3},
      // Already aligned: nothing moves.
      {{0, 0, 1, 1, 1}, {0, 0, 1, 1, 2}, {0, 0, 1, 1, 2}, 3},
      // A tie in row 0 keeps the first column scanned (current 0 keeps 0);
      // row 1 then takes current 2, and current 1 is left with label 2.
      {{0, 0, 1, 1}, {1, 0, 2, 2}, {2, 0, 1, 1}, 3},
      // Row 1 scans only the columns not taken by row 0: current 3 (label 0 by
      // row 0) is out of reach although row 1 also shares most with it.
      {{0, 0, 0, 1, 1, 1, 1, 2, 2}, {3, 3, 3, 3, 3, 3, 1, 2, 2}, {0, 0, 0, 0, 0, 0, 1, 2, 2}, 4},
      // k = 2 from a single group: the larger group takes label 0.
      {{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}, {0, 1, 0, 0, 1}, 2},
  };
  for (const CRow& row : rows)
    EXPECT_EQ(ToStd(RelabelToMatch(Ints(row.previous), row.k, Ints(row.current))),
              std::vector<int32_t>(row.expected));
}

}  // namespace
