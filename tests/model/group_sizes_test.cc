/*
 * Checks that CountGroupSizes tallies cases per group, in both the form returning a vector and the
 * one filling a caller's array.
 */
#include "model/group_sizes.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fixtures.h"

TEST(GroupSizesTest, CountsSkipUnassignedCasesAndIdsOutsideTheGroups) {
  EXPECT_EQ(ToStd(CountGroupSizes(Ints({0, 2, 2, -1, 0, 2}), 4)), (std::vector<int32_t>{2, 0, 3, 0}));
  EXPECT_EQ(ToStd(CountGroupSizes(Ints({0, 1, 5, 1}), 2)), (std::vector<int32_t>{1, 2}));
  // Zero or negative group counts give an empty result, not an error.
  EXPECT_EQ(CountGroupSizes(Ints({0, 1}), 0).Size(), 0);
  EXPECT_EQ(CountGroupSizes(Ints({0, 1}), -1).Size(), 0);
  // Earlier contents of the counts are overwritten.
  int32_t sizes[3] = {7, 7, 7};
  const int32_t memberships[] = {2, 2, 0};
  CountGroupSizes(3, memberships, 3, sizes);
  EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 3), (std::vector<int32_t>{1, 0, 2}));
}
