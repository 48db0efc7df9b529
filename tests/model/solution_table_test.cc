#include "model/solution_table.h"

#include <gtest/gtest.h>

namespace {

TVector<CCase> Means(int32_t k) {
  TVector<CCase> means(k);
  for (int32_t g = 0; g < k; ++g) means[g] = CCase(g, TVector<double>(1, static_cast<double>(g)));
  return means;
}

}  // namespace

TEST(SolutionTableTest, ARowIsHeldOnlyOnceASolutionOfItsOwnSizeIsStored) {
  CSolutionTable table;
  EXPECT_FALSE(table.Holds(0));
  table.Reset(2, 4);
  EXPECT_EQ(table.First(), 2);
  EXPECT_EQ(table.Rows(), 3);
  for (int32_t k : {1, 2, 3, 4, 5}) EXPECT_FALSE(table.Holds(k)) << k;

  table.Row(3).SetSolution(3, 0, Means(3), DBL_MAX);
  // A row filled with a solution of another size is not a solution for its k.
  table.Row(4).SetSolution(2, 0, Means(2), DBL_MAX);
  EXPECT_FALSE(table.Holds(2));
  EXPECT_TRUE(table.Holds(3));
  EXPECT_FALSE(table.Holds(4));
  EXPECT_EQ(table.Solution(3).Means()[2].Variables()[0], 2.0);

  // Reset and Clear drop what was held; numbers far outside the rows stay unheld.
  table.Reset(3, 3);
  EXPECT_FALSE(table.Holds(3));
  table.Row(3).SetSolution(3, 0, Means(3), DBL_MAX);
  EXPECT_TRUE(table.Holds(3));
  EXPECT_FALSE(table.Holds(INT32_MIN));
  EXPECT_FALSE(table.Holds(INT32_MAX));
  table.Clear();
  EXPECT_EQ(table.Rows(), 0);
  EXPECT_FALSE(table.Holds(3));
  table.Reset(5, 4);
  EXPECT_EQ(table.Rows(), 0);
}
