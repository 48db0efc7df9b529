// The mean linkages' row scan keeps the scan's tie rule on square roots: a
// larger key whose root equals the smallest one's wins when it comes first.
#include "hierarchical/centroid_distances.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"

namespace {

// From the first case (the origin) the second is at the squared sum
// 11.562500000000002 and the third at 11.5625, whose roots are both
// 3.400367627183861 (found by a search in Python over quarter-grid points
// and their neighbours one ulp away, same double arithmetic): the scan keeps
// the second, the first with that distance. Single cases make Ward's factor
// exactly 1, so both linkages see the same keys.
template <class TDistances>
void ExpectRootTieGoesToTheFirst() {
  const CCaseMatrix rows = Rows(MakeCases({{0.0, 0.0}, {2.75, 2.0000000000000004}, {2.75, 2.0}}));
  const double second = SquaredDistanceSum(rows.Row(1), rows.Row(0), 2);
  const double third = SquaredDistanceSum(rows.Row(2), rows.Row(0), 2);
  ASSERT_GT(second, third);
  ASSERT_EQ(std::sqrt(second), std::sqrt(third));
  TDistances distances(rows);
  double best = DBL_MAX;
  int32_t found = 3;
  distances.NearestAfter(0, best, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(best, 3.400367627183861);
  EXPECT_EQ(best, distances.Compared(0, 2));
}

TEST(CentroidDistancesTest, EqualRootsOfUnequalKeysGoToTheFirstSlot) {
  ExpectRootTieGoesToTheFirst<CCentroidDistances>();
  ExpectRootTieGoesToTheFirst<CWardDistances>();
}

}  // namespace
