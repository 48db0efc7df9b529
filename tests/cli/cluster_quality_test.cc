#include "cli/cluster_quality.h"

#include <gtest/gtest.h>

#include <set>

#include "cli/data_set.h"
#include "tests/cli/zolv_process.h"

namespace {

TEST(ClusterQuality, FiguresSkipUnassignedCasesAndGiveASingleMemberWidthZero) {
  CScratchDir dir;
  const CDataSet data = CDataSet::Load(dir.Write("d.csv", "case,x\n1,0\n2,1\n3,10\n4,100\n"), {});
  TVector<int32_t> groups(4);
  groups[0] = 0, groups[1] = 0, groups[2] = 1, groups[3] = -1;
  TVector<int32_t> one(4);
  for (int32_t i = 0; i < 4; ++i) one[i] = 0;
  const std::vector<CClusterQuality> q = MeasureSolutions(data, {2, 1}, {groups, one}, 1);
  ASSERT_EQ(q.size(), 2u);
  // Groups {0, 1} and {10}, case 100 unassigned. Widths: (10 - 1) / 10,
  // (9 - 1) / 9 and 0 for the single member. Between: 2 (0.5 - 11/3)^2 +
  // (10 - 11/3)^2 = 361/6; within: 0.5.
  EXPECT_EQ(q[0].assigned, 3);
  EXPECT_DOUBLE_EQ(q[0].withinSS, 0.5);
  ASSERT_TRUE(q[0].calinskiHarabasz && q[0].silhouette);
  EXPECT_NEAR(*q[0].calinskiHarabasz, (361.0 / 6.0) / 0.5, 1e-12);
  EXPECT_NEAR(*q[0].silhouette, (0.9 + 8.0 / 9.0 + 0.0) / 3.0, 1e-15);
  EXPECT_EQ(q[0].silhouetteCases, 3);
  EXPECT_EQ(q[0].smallest, 1);
  EXPECT_EQ(q[0].largest, 2);
  // One group: neither index is defined.
  EXPECT_FALSE(q[1].calinskiHarabasz);
  EXPECT_FALSE(q[1].silhouette);
  EXPECT_EQ(q[1].smallest, 4);
}

TEST(ClusterQuality, SilhouetteSampleIsDistinctSortedAndFixedBySeed) {
  EXPECT_EQ(SilhouetteSample(3, 5, 9), (std::vector<int32_t>{0, 1, 2}));
  const std::vector<int32_t> sample = SilhouetteSample(1000, 50, 7);
  ASSERT_EQ(sample.size(), 50u);
  EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
  EXPECT_EQ(std::set<int32_t>(sample.begin(), sample.end()).size(), 50u);
  EXPECT_GE(sample.front(), 0);
  EXPECT_LT(sample.back(), 1000);
  EXPECT_EQ(SilhouetteSample(1000, 50, 7), sample);
  EXPECT_NE(SilhouetteSample(1000, 50, 8), sample);
}

}  // namespace
