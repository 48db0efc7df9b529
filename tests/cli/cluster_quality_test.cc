/*
 * Checks the figures MeasureSolutions gives for clusterings of a data set, and the cases
 * SilhouetteSample draws. A four-case example worked out by hand fixes the figures. On 700
 * generated cases PlainSilhouette is the independent reference for the one-thread silhouette, and
 * the one-thread results are then the reference for other thread counts.
 */
#include "cli/output/cluster_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "cli/data/data_set.h"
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
  // The index is (between / (k - 1)) / (within / (n - k)). With k = 2 groups and n = 3 assigned
  // cases both divisors are 1, so only the ratio of the sums is left.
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
  // is_sorted accepts equal neighbours, so it is the set's size that shows no case was drawn
  // twice.
  EXPECT_EQ(std::set<int32_t>(sample.begin(), sample.end()).size(), 50u);
  EXPECT_GE(sample.front(), 0);
  EXPECT_LT(sample.back(), 1000);
  EXPECT_EQ(SilhouetteSample(1000, 50, 7), sample);
  EXPECT_NE(SilhouetteSample(1000, 50, 8), sample);
}

// The mean silhouette width straight from its definition, one distance at a
// time, for comparison.
double PlainSilhouette(const CDataSet& data, const TVector<int32_t>& groups, int32_t k) {
  double total = 0.0;
  int32_t n = 0;
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    if (groups[i] < 0) continue;
    ++n;
    std::vector<double> sums(static_cast<size_t>(k), 0.0);
    std::vector<int32_t> counts(static_cast<size_t>(k), 0);
    for (int32_t j = 0; j < data.NumCases(); ++j) {
      if (groups[j] < 0) continue;
      // Case i is counted in its own group before it is skipped, which is why a divides by
      // counts[own] - 1 while the other groups divide by their full count.
      ++counts[static_cast<size_t>(groups[j])];
      if (j == i) continue;
      double squares = 0.0;
      for (int32_t v = 0; v < data.NumVariables(); ++v)
        squares += (data.Values(i)[v] - data.Values(j)[v]) * (data.Values(i)[v] - data.Values(j)[v]);
      sums[static_cast<size_t>(groups[j])] += std::sqrt(squares);
    }
    const size_t own = static_cast<size_t>(groups[i]);
    // A single member adds a width of 0 but stays in n, as in the example above, where the sum is
    // divided by 3, not 2.
    if (counts[own] < 2) continue;
    const double a = sums[own] / (counts[own] - 1);
    // Another group must have members, or b stays infinite and the width becomes NaN. Empty groups
    // are passed over, since their mean would be 0 / 0.
    double b = INFINITY;
    for (size_t g = 0; g < sums.size(); ++g)
      if (g != own && counts[g] > 0) b = std::min(b, sums[g] / counts[g]);
    // When a and b are both 0, as among duplicated cases, the width counts as 0 instead of 0 / 0.
    if (std::max(a, b) > 0.0) total += (b - a) / std::max(a, b);
  }
  return total / n;
}

TEST(ClusterQuality, FiguresMatchTheDefinitionAndDoNotDependOnTheThreads) {
  // Cases on a small integer grid (ties and duplicated cases), a constant
  // variable, unassigned cases and an empty group; more cases than one
  // thread's share of the work.
  std::mt19937 generator(11);
  std::string csv = "case,x,y,z\n";
  const int32_t numCases = 700;
  for (int32_t i = 0; i < numCases; ++i)
    csv += std::to_string(i + 1) + "," + std::to_string(generator() % 5) + "," + std::to_string(generator() % 3) + ",2\n";
  CScratchDir dir;
  const CDataSet data = CDataSet::Load(dir.Write("d.csv", csv), {});
  const std::vector<int32_t> ks = {2, 3, 6, 9};
  std::vector<TVector<int32_t>> memberships;
  for (int32_t k : ks) {
    TVector<int32_t> groups(numCases);
    for (int32_t i = 0; i < numCases; ++i) {
      // The remainder lies in 0..k, and the cast comes before the subtraction, so the result runs
      // from -1 to k - 1 without unsigned wrap; for k = 2 it is -1, 0 or 1.
      const int32_t g = static_cast<int32_t>(generator() % static_cast<uint32_t>(k + 1)) - 1;  // -1: unassigned
      groups[i] = g == 4 ? 3 : g;  // group 4 stays empty from k 6 on
    }
    memberships.push_back(groups);
  }
  const std::vector<CClusterQuality> one = MeasureSolutions(data, ks, memberships, 3, 1);
  for (size_t s = 0; s < ks.size(); ++s) {
    ASSERT_TRUE(one[s].silhouette);
    EXPECT_NEAR(*one[s].silhouette, PlainSilhouette(data, memberships[s], ks[s]), 1e-13) << "k " << ks[s];
  }
  for (int32_t threads : {3, 0}) {
    const std::vector<CClusterQuality> many = MeasureSolutions(data, ks, memberships, 3, threads);
    for (size_t s = 0; s < ks.size(); ++s) {
      SCOPED_TRACE("k " + std::to_string(ks[s]) + ", threads " + std::to_string(threads));
      // Floating-point sums depend on the order of addition, so exact equality can catch partial
      // sums combined differently from one thread count to another.
      EXPECT_EQ(many[s].silhouette, one[s].silhouette);  // bit for bit
      EXPECT_EQ(many[s].calinskiHarabasz, one[s].calinskiHarabasz);
      EXPECT_EQ(many[s].withinSS, one[s].withinSS);
      EXPECT_EQ(many[s].silhouetteCases, one[s].silhouetteCases);
    }
  }
}

}  // namespace
