/*
 * Pins the text row of group sizes: the case count sets the column width, and sizes run in
 * descending order.
 */
#include "ensemble/group_size_row.h"

#include <gtest/gtest.h>

#include "tests/ensemble/ensemble_test_util.h"

namespace {

TEST(GroupSizeRow, WidthIsTheDigitCountOfTheCases) {
  const int32_t rows[][2] = {{0, 1},   {1, 1},   {9, 1},    {10, 2},         {99, 2},
                             {100, 3}, {250, 3}, {1000, 4}, {2147483647, 10}};
  for (const auto& row : rows) EXPECT_EQ(GroupSizeWidth(row[0]), row[1]) << row[0];
}

TEST(GroupSizeRow, SizesLargestFirstInTheWidth) {
  // One space precedes the padded column, so 5 at width 3 takes four characters.
  EXPECT_EQ(GroupSizeRow(Ints({5, 40, 12}), 3), L"  40  12   5");
  EXPECT_EQ(GroupSizeRow(Ints({30, 20, 50}), 3), L"  50  30  20");
  EXPECT_EQ(GroupSizeRow(Ints({1234, 3}), 2), L" 1234  3");  // wider sizes push on
  EXPECT_EQ(GroupSizeRow(Ints({}), 2), L"");
}

}  // namespace
