#include "model/cross_tabulation.h"

#include <gtest/gtest.h>

#include <vector>

// Five cases, one unassigned in the first solution and one in the second:
// row and column 0 take them; a table that held counts is cleared first.
TEST(CrossTabulation, CountsEachCaseInItsCellWithTheUnassignedInRowAndColumnZero) {
  const std::vector<int32_t> first = {0, 1, -1, 1, 0};
  const std::vector<int32_t> second = {2, -1, 0, 2, 2};
  std::vector<int32_t> table(3 * 4, 7);
  FillCrossTabulation(first.data(), second.data(), 5, 3, 4, table.data());
  EXPECT_EQ(table, (std::vector<int32_t>{0, 1, 0, 0,    // first -1: second 0
                                         0, 0, 0, 2,    // first 0: second 2 twice
                                         1, 0, 0, 1}));  // first 1: second -1, second 2

  // Weighted: each pair of entries counts as often as its weight.
  const std::vector<int32_t> weights = {3, 1, 2, 5, 4};
  FillCrossTabulation(first.data(), second.data(), 5, 3, 4, table.data(), weights.data());
  EXPECT_EQ(table, (std::vector<int32_t>{0, 2, 0, 0,
                                         0, 0, 0, 7,
                                         1, 0, 0, 5}));
}
