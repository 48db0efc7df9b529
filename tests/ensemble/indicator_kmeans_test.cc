// The sparse indicator runner against the computation it stands in for: the
// lite k-means runner on dense indicator cases.
#include "ensemble/indicator_kmeans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ensemble/indicator_patterns.h"
#include "foundation/random_generator.h"
#include "kmeans/kmeans_engine_lite.h"
#include "kmeans/starting_points.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/recording_window.h"

namespace {

// A seeded ensemble: numGroups[s] groups per solution, each case a copy of one
// of `distinct` base patterns; with `unassigned`, some entries lie outside
// their solution's groups.
struct CEnsembleFixture {
  std::vector<int32_t> numGroups;
  std::vector<TVector<int32_t>> solutions;

  CEnsembleFixture(uint32_t seed, int32_t n, const std::vector<int32_t>& groups, int32_t distinct,
                   bool unassigned = false)
      : numGroups(groups) {
    CMTRandomGenerator random;
    random.Seed(seed);
    const size_t s = groups.size();
    std::vector<std::vector<int32_t>> base(static_cast<size_t>(distinct), std::vector<int32_t>(s));
    for (auto& pattern : base)
      for (size_t j = 0; j < s; ++j) {
        pattern[j] = static_cast<int32_t>(random.NextBelow(groups[j]));
        if (unassigned && random.NextBelow(6) == 0)
          pattern[j] = random.NextBelow(2) ? -1 : groups[j];
      }
    solutions.assign(s, TVector<int32_t>(n));
    for (int32_t c = 0; c < n; ++c) {
      const auto& pattern = base[random.NextBelow(static_cast<uint32_t>(distinct))];
      for (size_t j = 0; j < s; ++j) solutions[j][c] = pattern[j];
    }
  }

  // The dense indicator cases as the consensus builds them.
  TVector<CCase> DenseCases() const {
    int32_t t = 0;
    for (int32_t g : numGroups) t += g;
    const int32_t n = solutions[0].Size();
    TVector<CCase> cases(n);
    for (int32_t c = 0; c < n; ++c) {
      cases[c].Reset(c + 1, t, 0.0);
      for (size_t s = 0, offset = 0; s < solutions.size(); offset += numGroups[s], ++s) {
        const int32_t g = solutions[s][c];
        if (g >= 0 && g < numGroups[s]) cases[c][static_cast<int32_t>(offset) + g] = 1.0;
      }
    }
    return cases;
  }
};

TEST(IndicatorKMeans, PatternsGatherIdenticalCases) {
  CEnsembleFixture fixture(5u, 0, {2, 3}, 1);
  fixture.solutions = {Ints({0, 1, 0, 1, 0, -1}), Ints({2, 0, 2, 0, 2, 3})};
  const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
  EXPECT_EQ(patterns.NumVariables(), 5);
  ASSERT_EQ(patterns.NumPatterns(), 3);
  EXPECT_EQ(patterns.PatternOf(0), patterns.PatternOf(2));
  EXPECT_EQ(patterns.PatternOf(0), patterns.PatternOf(4));
  EXPECT_EQ(patterns.Multiplicity(patterns.PatternOf(0)), 3);
  EXPECT_EQ(patterns.PatternOf(1), patterns.PatternOf(3));
  // Case 6 has no group in either solution: no hot position at all.
  EXPECT_EQ(patterns.NumHot(patterns.PatternOf(5)), 0);
  const int32_t* hot = patterns.Hot(patterns.PatternOf(0));
  ASSERT_EQ(patterns.NumHot(patterns.PatternOf(0)), 2);
  EXPECT_EQ(hot[0], 0);
  EXPECT_EQ(hot[1], 4);
}

// Every start method, several seeds and every k up to the number of distinct
// patterns and beyond: the same memberships as the lite runner on the dense
// cases. Small groups and many duplicates make exact distance ties common, so
// the reference computation decides some assignments; later passes keep
// others by their distance bounds.
TEST(IndicatorKMeans, SameMembershipsAsTheLiteRunner) {
  const struct {
    uint32_t seed;
    int32_t n;
    std::vector<int32_t> groups;
    int32_t distinct;
    bool unassigned;
    int32_t maxK;
  } rows[] = {
      {1u, 12, {2, 2}, 4, false, 5},
      {2u, 40, {2, 3, 2}, 6, false, 8},
      {3u, 75, {3, 4, 5, 3, 6}, 30, false, 7},
      {4u, 120, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 9, false, 10},
      {5u, 90, {4, 4, 4}, 20, true, 6},
      {6u, 300, std::vector<int32_t>(30, 3), 14, false, 5},
      {7u, 64, {5}, 5, false, 5},
  };
  CFixedClock clock;
  int64_t denseDecisions = 0, boundsKept = 0;
  for (const auto& row : rows) {
    const CEnsembleFixture fixture(row.seed, row.n, row.groups, row.distinct, row.unassigned);
    const TVector<CCase> dense = fixture.DenseCases();
    const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
    CKMeansEngineLite lite;
    lite.SetClock(&clock);
    lite.SetReferenceMode(true);
    lite.SetNumVariables(dense[0].NumVariables());
    lite.AddCases(dense);
    CIndicatorKMeans sparse(patterns);
    for (int32_t k = 1; k <= row.maxK; ++k)
      for (int32_t method = 0; method <= 3; ++method)
        for (int32_t seed : {0, 17, -3}) {
          SCOPED_TRACE(testing::Message() << "row " << row.seed << ", k " << k << ", method "
                                          << method << ", seed " << seed);
          ASSERT_TRUE(lite.Run(k, method, seed));
          TVector<int32_t> memberships;
          ASSERT_TRUE(sparse.Run(k, method, EffectiveSeed(seed, clock), memberships));
          ASSERT_EQ(ToStd(memberships), ToStd(lite.GetMemberships()));
        }
    denseDecisions += sparse.DenseDecisions();
    boundsKept += sparse.BoundsKept();
  }
  EXPECT_GT(denseDecisions, 0);
  EXPECT_GT(boundsKept, 0);  // later passes keep patterns by their distance bounds
}

// Beyond 2,500 cases the starts sample 250 of them; the order prefix and the
// dense sample must still give the lite runner's centres.
TEST(IndicatorKMeans, SampledStartsOnManyCases) {
  const CEnsembleFixture fixture(8u, 2600, {3, 4, 2, 5}, 40);
  const TVector<CCase> dense = fixture.DenseCases();
  const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
  CKMeansEngineLite lite;
  lite.SetReferenceMode(true);
  lite.SetNumVariables(dense[0].NumVariables());
  lite.AddCases(dense);
  CIndicatorKMeans sparse(patterns);
  for (int32_t method = 0; method <= 2; ++method) {
    ASSERT_TRUE(lite.Run(4, method, 31 + method));
    TVector<int32_t> memberships;
    ASSERT_TRUE(sparse.Run(4, method, 31 + method, memberships));
    EXPECT_EQ(ToStd(memberships), ToStd(lite.GetMemberships())) << "method " << method;
  }
}

TEST(IndicatorKMeans, TooFewCasesAndZeroCentres) {
  CEnsembleFixture fixture(9u, 0, {2, 2}, 1);
  fixture.solutions = {Ints({0, 1, 1}), Ints({1, 0, 1})};
  const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
  CIndicatorKMeans sparse(patterns);
  TVector<int32_t> memberships = Ints({7});
  EXPECT_FALSE(sparse.Run(4, 0, 1, memberships));
  EXPECT_EQ(ToStd(memberships), std::vector<int32_t>{7});
  // From k zero centres every distance ties in the first pass, so every case
  // goes to group 0 there; only the reference computation may decide that.
  EXPECT_TRUE(sparse.Run(3, 4, 1, memberships));
  EXPECT_GE(sparse.DenseDecisions(), 3);
  EXPECT_EQ(ToStd(memberships), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_THROW(sparse.Run(0, 0, 1, memberships), CBasicException);
}

}  // namespace
