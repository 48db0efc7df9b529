/*
 * Checks the rule that assigns a point to the group with the nearest mean. Means come as one flat
 * list, group after group; groups without members or with a mean that is not finite take no part.
 * The answer's flag separates two reasons for group -1: no usable group, or a distance too large
 * for a double.
 */
#include "model/nearest_mean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kNull = std::numeric_limits<double>::quiet_NaN();

struct CNearestCase {
  const char* what;
  std::vector<double> means;  // k rows of two values
  std::vector<int64_t> sizes;
  std::vector<double> point;
  int32_t group;
  bool representable;
};

}  // namespace

TEST(NearestMeanTest, UsableGroupsOnlyTiesToTheLowestAndUnrepresentableDistances) {
  // In the large-value row the squares are 2.25e300 and 2.5e299, both below the double limit of
  // about 1.8e308, so group 1 wins. A value of 1e200 would square to 1e400, which overflows.
  const CNearestCase table[] = {
      {"nearest is a later group", {0, 0, 2, 0, 5, 5}, {1, 1, 1}, {1.9, 0}, 1, true},
      {"an exact tie goes to the lowest group", {0, 0, 2, 0}, {1, 1}, {1, 0}, 0, true},
      // An emptied group keeps the engine's zero placeholder: (0.5, 0.5) ties
      // it with group 1 but must not land in it.
      {"an emptied group is skipped", {0, 0, 1, 1}, {0, 4}, {0.5, 0.5}, 1, true},
      {"a group with a missing mean is skipped", {kNull, 0, 3, 3}, {2, 2}, {0, 0}, 1, true},
      {"an infinite mean is not a centre", {0, INFINITY, 3, 3}, {2, 2}, {0, 0}, 1, true},
      {"no usable group", {0, 0, 1, 1}, {0, 0}, {0, 0}, -1, true},
      {"a large value that still squares finitely", {0, 0, 2e150, 0}, {1, 1}, {1.5e150, 0}, 1, true},
      {"a distance that overflows", {0, 0, 1, 1}, {1, 1}, {1e200, 0}, -1, false},
      {"a far-off emptied group is never measured", {0, 0, 1e300, 0}, {3, 0}, {1, 1}, 0, true},
  };
  for (const CNearestCase& c : table) {
    const CNearestMean rule(c.means, c.sizes, 2);
    const CNearestMeanAnswer answer = rule.Assign(c.point.data());
    EXPECT_EQ(answer.group, c.group) << c.what;
    EXPECT_EQ(answer.representable, c.representable) << c.what;
  }
}

TEST(NearestMeanTest, ReportsWhichGroupsAreUsable) {
  // Group 1 has seven members but a missing mean, group 2 a finite mean but no members; either is
  // enough to rule a group out.
  const CNearestMean rule({0, 0, 1, kNull, 2, 2}, {5, 7, 0}, 2);
  EXPECT_EQ(rule.NumGroups(), 3);
  EXPECT_TRUE(rule.Usable(0));
  EXPECT_FALSE(rule.Usable(1));
  EXPECT_FALSE(rule.Usable(2));
  EXPECT_TRUE(rule.AnyUsable());
  EXPECT_FALSE(CNearestMean({1, 1}, {0}, 2).AnyUsable());
}
