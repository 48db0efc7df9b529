// The sparse indicator runner and the case order prefix against the
// computations they stand in for: the lite k-means runner on dense indicator
// cases and the full exchange sort of the random case order.
#include "ensemble/indicator_kmeans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ensemble/case_order_prefix.h"
#include "ensemble/indicator_patterns.h"
#include "foundation/random_generator.h"
#include "kmeans/kmeans_engine_lite.h"
#include "kmeans/starting_points.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/recording_window.h"

namespace {

// The exchange sort as written, over keys given directly.
std::vector<int32_t> FullExchangeSort(std::vector<int32_t> keys) {
  std::vector<int32_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  for (size_t a = 0; a + 1 < keys.size(); ++a)
    for (size_t b = a + 1; b < keys.size(); ++b)
      if (keys[a] < keys[b]) {
        std::swap(keys[a], keys[b]);
        std::swap(order[a], order[b]);
      }
  return order;
}

TEST(CaseOrderPrefix, MatchesTheFullSortUnderHeavyTies) {
  const struct {
    int32_t n, length, keyRange;
  } rows[] = {{1, 1, 1},     {7, 3, 2},       {40, 40, 3}, {40, 50, 5}, {300, 50, 4},
              {300, 250, 2}, {500, 60, 1000}, {500, 7, 0}, {64, 0, 3}};
  CMTRandomGenerator random;
  random.Seed(4711u);
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "n " << row.n << ", length " << row.length);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<int32_t> keys(static_cast<size_t>(row.n));
      // keyRange 0: the full signed range.
      for (int32_t& key : keys)
        key = row.keyRange > 0 ? static_cast<int32_t>(random.NextBelow(row.keyRange)) - 1
                               : random.NextKey();
      const std::vector<int32_t> full = FullExchangeSort(keys);
      const std::vector<int32_t> prefix = ToStd(ExchangeSortPrefix(keys.data(), row.n, row.length));
      const size_t expected = static_cast<size_t>(std::min(row.n, row.length));
      ASSERT_EQ(prefix.size(), expected);
      EXPECT_EQ(prefix, std::vector<int32_t>(full.begin(), full.begin() + expected));
    }
  }
  // Drawn keys: the same draws as the order of the starting points.
  for (int32_t n : {1, 49, 620}) {
    CMTRandomGenerator a, b;
    a.Seed(99u);
    b.Seed(99u);
    const std::vector<int32_t> full = ToStd(RandomCaseOrder(n, a));
    const std::vector<int32_t> prefix = ToStd(RandomCaseOrderPrefix(n, 62, b));
    EXPECT_EQ(prefix, std::vector<int32_t>(full.begin(), full.begin() + std::min(n, 62)));
    EXPECT_EQ(a.NextBelow(1000000u), b.NextBelow(1000000u));
  }
}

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
// the reference computation decides some assignments.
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
  int64_t denseDecisions = 0;
  for (const auto& row : rows) {
    const CEnsembleFixture fixture(row.seed, row.n, row.groups, row.distinct, row.unassigned);
    const TVector<CCase> dense = fixture.DenseCases();
    const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
    CKMeansEngineLite lite;
    lite.SetClock(&clock);
    lite.SetNumVariables(dense[0].NumVariables());
    lite.AddCases(dense);
    CIndicatorKMeans sparse(patterns);
    for (int32_t k = 1; k <= row.maxK; ++k)
      for (int32_t method = 0; method <= 3; ++method)
        for (int32_t seed : {0, 17, -3}) {
          SCOPED_TRACE(testing::Message() << "row " << row.seed << ", k " << k << ", method "
                                          << method << ", seed " << seed);
          std::wstring text;
          ASSERT_EQ(lite.Run(k, method, seed, text), 0) << text;
          TVector<int32_t> memberships;
          ASSERT_EQ(sparse.Run(k, method, seed, clock, memberships), 0);
          ASSERT_EQ(ToStd(memberships), ToStd(lite.GetMemberships()));
        }
    denseDecisions += sparse.DenseDecisions();
  }
  EXPECT_GT(denseDecisions, 0);
}

// Beyond 2,500 cases the starts sample 250 of them; the order prefix and the
// dense sample must still give the lite runner's centres.
TEST(IndicatorKMeans, SampledStartsOnManyCases) {
  const CEnsembleFixture fixture(8u, 2600, {3, 4, 2, 5}, 40);
  const TVector<CCase> dense = fixture.DenseCases();
  const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
  CKMeansEngineLite lite;
  lite.SetNumVariables(dense[0].NumVariables());
  lite.AddCases(dense);
  CIndicatorKMeans sparse(patterns);
  const CFixedClock clock;
  for (int32_t method = 0; method <= 2; ++method) {
    std::wstring text;
    ASSERT_EQ(lite.Run(4, method, 31 + method, text), 0) << text;
    TVector<int32_t> memberships;
    ASSERT_EQ(sparse.Run(4, method, 31 + method, clock, memberships), 0);
    EXPECT_EQ(ToStd(memberships), ToStd(lite.GetMemberships())) << "method " << method;
  }
}

TEST(IndicatorKMeans, TooFewCasesAndZeroCentres) {
  CEnsembleFixture fixture(9u, 0, {2, 2}, 1);
  fixture.solutions = {Ints({0, 1, 1}), Ints({1, 0, 1})};
  const CIndicatorPatterns patterns(fixture.solutions, fixture.numGroups);
  CIndicatorKMeans sparse(patterns);
  const CFixedClock clock;
  TVector<int32_t> memberships = Ints({7});
  EXPECT_EQ(sparse.Run(4, 0, 1, clock, memberships), 1);
  EXPECT_EQ(ToStd(memberships), std::vector<int32_t>{7});
  // From k zero centres every distance ties in the first pass, so every case
  // goes to group 0 there; only the reference computation may decide that.
  EXPECT_EQ(sparse.Run(3, 4, 1, clock, memberships), 0);
  EXPECT_GE(sparse.DenseDecisions(), 3);
  EXPECT_EQ(ToStd(memberships), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_THROW(sparse.Run(0, 0, 1, clock, memberships), CBasicException);
}

}  // namespace
