// The mean linkages' row scan keeps the scan's tie rule on square roots: a
// larger key whose root equals the smallest one's wins when it comes first.
#include "hierarchical/centroid_distances.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"

namespace {

// From the first case (the origin) the case A = (2.75, 2.0000000000000004)
// is at the squared sum 11.562500000000002 and B = (2.75, 2.0) at 11.5625,
// whose roots are both 3.400367627183861 (found by a search in Python over
// quarter-grid points and their neighbours one ulp away, same double
// arithmetic): the scan keeps A, the first with that distance, wherever B
// comes later: next to it, or past two far cases (then the first scan takes
// the first rows together and B is in a later run of slots than A). Single
// cases make Ward's factor exactly 1, so both linkages see the same keys.
template <class TDistances>
void ExpectRootTieGoesToTheFirst(const std::vector<std::vector<double>>& rows, int32_t b) {
  const CCaseMatrix cases = Rows(MakeCases(rows));
  const double sumA = SquaredDistanceSum(cases.Row(1), cases.Row(0), 2);
  const double sumB = SquaredDistanceSum(cases.Row(b), cases.Row(0), 2);
  ASSERT_GT(sumA, sumB);
  ASSERT_EQ(std::sqrt(sumA), std::sqrt(sumB));
  TDistances distances(cases);
  double best = DBL_MAX;
  int32_t found = -1;
  distances.NearestAfter(0, best, found);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(best, 3.400367627183861);
  EXPECT_EQ(best, distances.Compared(0, b));
}

TEST(CentroidDistancesTest, EqualRootsOfUnequalKeysGoToTheFirstSlot) {
  const std::vector<double> origin = {0.0, 0.0}, a = {2.75, 2.0000000000000004}, b = {2.75, 2.0};
  const std::vector<double> far1 = {50.0, 50.0}, far2 = {60.0, 60.0};
  for (const auto& [rows, at] : std::vector<std::pair<std::vector<std::vector<double>>, int32_t>>{
           {{origin, a, b}, 2}, {{origin, a, far1, far2, b, far1}, 4}}) {
    SCOPED_TRACE(rows.size());
    ExpectRootTieGoesToTheFirst<CCentroidDistances>(rows, at);
    ExpectRootTieGoesToTheFirst<CWardDistances>(rows, at);
  }
}

}  // namespace
