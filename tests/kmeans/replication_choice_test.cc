#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kmeans/label_alignment.h"
#include "kmeans/replication_ranking.h"
#include "tests/kmeans/test_data.h"

namespace {

TEST(ChooseBestReplication, HighestQualifyingScoreElseHighestOverall) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    std::vector<double> scores;
    std::vector<bool> qualifies;
    int32_t best;
    bool noneQualified;
  } const rows[] = {
      {{0.5, 0.9, 0.7}, {true, true, true}, 1, false},
      {{0.5, 0.9, 0.7}, {true, false, true}, 2, false},   // the best one misses the size
      {{0.5, 0.9, 0.7}, {false, false, false}, 1, true},  // none qualifies: best of all
      {{0.7, 0.7}, {true, true}, 0, false},               // ties to the lower replication
      {{-3.0e9, -2.0}, {true, true}, 1, false},           // below the starting bound
      {{nan, nan, nan}, {false, true, true}, 1, false},   // one group: first qualifying
      {{nan, -inf}, {false, false}, 0, true},
      {{nan, 0.2, nan}, {true, true, true}, 1, false},
  };
  for (const auto& row : rows) {
    bool noneQualified = !row.noneQualified;
    EXPECT_EQ(ChooseBestReplication(row.scores, row.qualifies, &noneQualified), row.best);
    EXPECT_EQ(noneQualified, row.noneQualified);
  }
}

// Rows: groups 1, 2 of the 2-group solution; columns: groups 1..3 of the
// 3-group one. Group 1 shares most with column 2, which moves to column 1;
// row 2 then holds 2 in columns 2 and 3, and the tie keeps column 2.
TEST(AlignGroupLabels, TakesTheLargestOverlapRowByRowFirstOnTies) {
  TMatrix<int32_t> m = AlignmentCrossTab(3, Ints({0, 0, 1, 1, 1, 1}), Ints({1, 1, 2, 2, 0, 0}));
  EXPECT_EQ(m(1, 2), 2);
  EXPECT_EQ(m(2, 1), 2);
  EXPECT_EQ(m(2, 3), 2);
  EXPECT_EQ(ToStd(AlignGroupLabels(m)), (std::vector<int32_t>{0, 2, 1, 3}));

  // Outliers (-1) sit in row and column 0 and never move.
  TMatrix<int32_t> o = AlignmentCrossTab(2, Ints({-1, 0, 0}), Ints({1, 1, -1}));
  EXPECT_EQ(o(0, 2), 1);
  EXPECT_EQ(o(1, 2), 1);
  EXPECT_EQ(o(1, 0), 1);
  EXPECT_EQ(ToStd(AlignGroupLabels(o)), (std::vector<int32_t>{0, 2, 1}));
}

}  // namespace
