#include "kmeans/starting_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kmeans/matrix_starts.h"
#include "kmeans/start_strategy.h"
#include "model/case_matrix.h"
#include "tests/kmeans/test_data.h"

namespace {

// The published MT19937 (std::mt19937) as an independent source of the draws:
// a key is the output modulo 4294967295 read as signed 32 bits, a fraction
// that remainder divided by 4294967295.
struct CReference {
  explicit CReference(uint32_t seed) : mt(seed) {}
  // The modulus maps the largest output, 4294967295, to 0, so the result is at most 4294967294 and
  // Fraction() stays below 1.
  uint32_t Next() { return static_cast<uint32_t>(mt() % 4294967295u); }
  // Draws from 2^31 up turn negative and so sort behind every smaller draw: 4294967294 becomes -2
  // and comes after 5.
  int32_t Key() { return static_cast<int32_t>(Next()); }
  double Fraction() { return Next() / 4294967295.0; }
  std::mt19937 mt;
};

// Positions 0..n-1 by descending signed key (keys of a few draws are distinct).
std::vector<int32_t> ReferenceOrder(uint32_t seed, int32_t n) {
  CReference ref(seed);
  std::vector<int32_t> keys, order;
  for (int32_t p = 0; p < n; ++p) {
    keys.push_back(ref.Key());
    order.push_back(p);
  }
  // Positions are sorted, not keys: keys 5, -2, 9 give the order 2, 0, 1. std::sort is not stable,
  // so equal keys would leave the order unspecified.
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[a] > keys[b]; });
  return order;
}

// The first seed whose random order of n positions is wanted.
uint32_t SeedGivingOrder(const std::vector<int32_t>& wanted) {
  // There is no upper limit: wanted must be a permutation of 0..n-1, or the search never ends.
  // Keep it short too, since three positions have 6 possible orders but ten have over three
  // million.
  for (uint32_t seed = 1;; ++seed)
    if (ReferenceOrder(seed, static_cast<int32_t>(wanted.size())) == wanted) return seed;
}

CMTRandomGenerator Seeded(uint32_t seed) {
  CMTRandomGenerator g;
  g.Seed(seed);
  return g;
}

TVector<CCase> ZeroCentres(int32_t k, int32_t nvars) {
  TVector<CCase> centres(k);
  // The case number of a centre is its group index, counted from 0.
  for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, nvars, 0.0);
  return centres;
}

// For starts whose centre order is not fixed by the test: sorting leaves only the set of values to
// compare.
std::vector<double> SortedFirstValues(const TVector<CCase>& points) {
  std::vector<double> values = FirstValues(points);
  std::sort(values.begin(), values.end());
  return values;
}

TEST(StartSampleSize, AllUpToFiftyThenATenthWithinFiftyAndTwoHundredFifty) {
  // The tenth is rounded down: 509 gives 50 and 510 gives 51. The lower bound of 50 holds 51 and
  // 400 up, and the upper bound turns the 251 of 2510 into 250.
  const int32_t rows[][2] = {{1, 1},     {50, 50},     {51, 50},     {400, 50},  {509, 50},
                             {510, 51},  {1000, 100},  {2509, 250},  {2510, 250}, {10000, 250}};
  for (const auto& row : rows) EXPECT_EQ(StartSampleSize(row[0]), row[1]) << row[0];
}

TEST(RandomCaseOrder, SortsByDescendingSignedKeyUsingOneDrawPerPosition) {
  for (uint32_t seed : {1u, 7u, 5489u}) {
    CMTRandomGenerator g = Seeded(seed);
    EXPECT_EQ(ToStd(RandomCaseOrder(20, g)), ReferenceOrder(seed, 20));
    CReference ref(seed);
    for (int i = 0; i < 20; ++i) ref.Next();
    // Both generators must now stand at draw 21; one draw more or less in RandomCaseOrder would
    // make these values differ.
    EXPECT_EQ(g.NextBelow(0xFFFFFFFFu), ref.Next());  // exactly 20 draws used
  }
}

TEST(StartMethodFor, StrategiesPickMethodsPerReplication) {
  using M = EStartMethod;
  // The mixed strategy cycles through three methods, so replication 3 is back at distance. The
  // user strategies use the user's start in replication 0 only and then follow the same cycle,
  // going on with hierarchical in replication 1. The unknown strategy 7 yields kNone.
  struct {
    int32_t strategy;
    std::vector<M> methods;  // replications 0, 1, 2, 3
  } const rows[] = {
      {orvane::SS_DISTANCE, {M::kDistance, M::kDistance, M::kDistance, M::kDistance}},
      {orvane::SS_HIERARCHICAL, {M::kHierarchical, M::kHierarchical, M::kHierarchical, M::kHierarchical}},
      {orvane::SS_DENSITY, {M::kDensity, M::kDensity, M::kDensity, M::kDensity}},
      {orvane::SS_MIXED, {M::kDistance, M::kHierarchical, M::kDensity, M::kDistance}},
      {orvane::SS_RANDOM, {M::kRandom, M::kRandom, M::kRandom, M::kRandom}},
      {orvane::SS_USER_CASE, {M::kUserCase, M::kHierarchical, M::kDensity, M::kDistance}},
      {orvane::SS_USER_MEAN, {M::kUserMeans, M::kHierarchical, M::kDensity, M::kDistance}},
      {7, {M::kNone, M::kNone, M::kNone, M::kNone}},
  };
  for (const auto& row : rows)
    for (int32_t r = 0; r < 4; ++r)
      EXPECT_EQ(StartMethodFor(row.strategy, r), row.methods[r]) << row.strategy << " " << r;
  EXPECT_EQ(StrategyStartLine(7), nullptr);
  // Labels share one width of 16 characters, so a new or reworded label has to be padded or cut to
  // fit.
  for (M m : {M::kDistance, M::kHierarchical, M::kDensity, M::kRandom, M::kUserCase, M::kUserMeans})
    EXPECT_EQ(std::wstring(StartMethodLabel(m)).size(), 16u);
}

// Cases 0, 1 and 10 in this order: the pair (0, 1) is the closest; 10 lies
// farther than 1 from both and is nearer to 1, so it replaces centre 1.
// Points (0,0), (1,0) and (0.5,5): the candidate is as far from both, and
// the tie replaces the second centre of the pair.
TEST(DistanceStart, AFarCandidateReplacesTheNearerCentreOfTheClosestPair) {
  const uint32_t seed = SeedGivingOrder({0, 1, 2});
  struct {
    TVector<CCase> cases;
    std::vector<std::vector<double>> centres;
  } const rows[] = {
      {Cases({{0}, {1}, {10}}), {{0}, {10}}},
      {Cases({{0, 0}, {1, 0}, {0.5, 5}}), {{0, 0}, {0.5, 5}}},
  };
  for (const auto& row : rows) {
    CMTRandomGenerator g = Seeded(seed);
    TVector<CCase> centres = ZeroCentres(2, row.cases[0].NumVariables());
    DistanceStart(Rows(row.cases), g, centres);
    for (int32_t c = 0; c < 2; ++c) {
      EXPECT_EQ(centres[c].CaseNumber(), c);
      for (int32_t v = 0; v < centres[c].NumVariables(); ++v)
        EXPECT_EQ(centres[c].Variables()[v], row.centres[c][v]) << c << " " << v;
    }
  }
}

TEST(DistanceStart, OneGroupTakesTheFirstCaseOfTheOrderAndAllGroupsEveryCase) {
  const TVector<CCase> cases = Cases({{3}, {1}, {4}, {15}, {9}, {2}});
  const std::vector<int32_t> order = ReferenceOrder(99, 6);
  CMTRandomGenerator g = Seeded(99);
  TVector<CCase> one = ZeroCentres(1, 1);
  DistanceStart(Rows(cases), g, one);
  EXPECT_EQ(FirstValues(one), (std::vector<double>{cases[order[0]].Variables()[0]}));

  g = Seeded(99);
  TVector<CCase> all = ZeroCentres(6, 1);
  DistanceStart(Rows(cases), g, all);
  for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(all[c].Variables()[0], cases[order[c]].Variables()[0]);
}

// Complete linkage on 0, 4, 9, 15: {0,4} merge at 4; then {9,15} at 6, since
// {0,4} is 9 away from 9 by its farther member (single linkage would take 9
// into {0,4} at 5). Identical cases merge first.
TEST(HierarchicalStart, CompleteLinkageOnTheSample) {
  struct {
    TVector<CCase> cases;
    int32_t k;
    std::vector<double> means;  // sorted
  } const rows[] = {
      {Cases({{0}, {4}, {9}, {15}}), 2, {2, 12}},
      {Cases({{0}, {5}, {5}, {20}}), 3, {0, 5, 20}},
      {Cases({{0}, {5}, {5}, {20}}), 2, {10.0 / 3, 20}},
  };
  for (uint32_t seed : {1u, 2u, 3u}) {
    for (const auto& row : rows) {
      CMTRandomGenerator g = Seeded(seed);
      TVector<CCase> centres = ZeroCentres(row.k, 1);
      HierarchicalStart(Rows(row.cases), g, centres);
      EXPECT_EQ(SortedFirstValues(centres), row.means) << seed;
    }
  }
}

// Cases at 1e200 and -1e200 are at no finite distance from any other: the
// agglomeration stops early and the first clusters left are the centres. The
// fast start (its agglomeration in one run, the reference where that run
// stops above the cut) gives the reference's centres and draws.
TEST(HierarchicalStart, WithoutFiniteDistancesTheFastStartKeepsTheReferenceCentres) {
  const TVector<CCase> cases = Cases({{0}, {1e200}, {1}, {-1e200}, {7}, {8}});
  CCaseMatrix data;
  data.Assign(cases, cases.Size(), 1);
  for (uint32_t seed : {1u, 2u, 3u, 4u})
    for (int32_t k : {1, 2, 3, 6}) {
      CMTRandomGenerator reference = Seeded(seed), fast = Seeded(seed);
      TVector<CCase> expected = ZeroCentres(k, 1), centres = ZeroCentres(k, 1);
      ApplyStartMethod(EStartMethod::kHierarchical, data, reference, CUserStarts(), expected);
      ApplyStartMethodOnMatrix(EStartMethod::kHierarchical, data, fast, CUserStarts(), centres);
      for (int32_t g = 0; g < k; ++g) EXPECT_EQ(centres[g][0], expected[g][0]) << seed << " " << k;
      EXPECT_EQ(fast.NextFraction(), reference.NextFraction());
    }
}

// Similarities of 0, 1, 10: 1/2 (0-1), 1/11 (0-10), 1/10 (1-10); case 1 is
// the densest.
TEST(DensityStart, TakesTheDensestCaseFirstAndEveryCaseOnceAtKEqualN) {
  const TVector<CCase> cases = Cases({{0}, {1}, {10}});
  for (uint32_t seed : {1u, 2u, 3u}) {
    CMTRandomGenerator g = Seeded(seed);
    TVector<CCase> one = ZeroCentres(1, 1);
    DensityStart(Rows(cases), g, one);
    EXPECT_EQ(FirstValues(one), (std::vector<double>{1}));

    TVector<CCase> all = ZeroCentres(3, 1);
    DensityStart(Rows(cases), g, all);
    EXPECT_EQ(all[0].Variables()[0], 1);
    EXPECT_EQ(SortedFirstValues(all), (std::vector<double>{0, 1, 10}));
  }
}

// Variable 0 is 3 in every case; variable 1 spans -2 .. 6. One draw per value,
// centre by centre.
TEST(RandomStart, UniformBetweenTheBoundsOfEachVariable) {
  const TVector<CCase> cases = Cases({{3, 6}, {3, -2}, {3, 1}});
  CMTRandomGenerator g = Seeded(17);
  TVector<CCase> centres = ZeroCentres(2, 2);
  RandomStart(Rows(cases), g, centres);
  CReference ref(17);
  for (int32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(centres[c].Variables()[0], 3 + ref.Fraction() * (3 - 3));
    EXPECT_EQ(centres[c].Variables()[1], -2 + ref.Fraction() * (6 - -2));
  }
}

TEST(UserCaseStart, MeansOfTheNamedGroupsByPosition) {
  const TVector<CCase> cases = Cases({{1}, {3}, {10}, {20}});
  auto starts = [](std::vector<int32_t> groups) {
    std::vector<CCaseMembership> list;
    for (size_t i = 0; i < groups.size(); ++i)
      list.emplace_back(100 + static_cast<int32_t>(i), 2, 2, std::vector<int32_t>{groups[i]});
    return list;
  };
  struct {
    std::vector<int32_t> groups;
    std::vector<double> centres;
  } const rows[] = {
      {{1, 1, 2, 0}, {2, 10}},   // group 0 leaves case 4 out
      {{1, 1, 2, 3}, {2, 10}},   // so does a group above k
      {{2, 2, 2, -1}, {0, 14.0 / 3}},  // group 1 named by no case: zero vector
  };
  for (const auto& row : rows) {
    TVector<CCase> centres = ZeroCentres(2, 1);
    centres[0].Fill(99);
    UserCaseStart(Rows(cases), starts(row.groups), centres);
    EXPECT_EQ(FirstValues(centres), row.centres);
  }
  TVector<CCase> centres = ZeroCentres(2, 1);
  try {
    UserCaseStart(Rows(cases), starts({1, 2, 1}), centres);
    FAIL() << "no error";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
    EXPECT_EQ(e.Message(), L"There are 3 user start cases for 4 cases; a user start case is "
                           L"needed for every case, in case order.");
  }
}

TEST(UserMeansStart, CopiesExactlyKMeansOrFails) {
  const TVector<CCase> means = Points({{4}, {8}});
  TVector<CCase> centres = ZeroCentres(2, 1);
  UserMeansStart(&means, centres);
  EXPECT_EQ(FirstValues(centres), (std::vector<double>{4, 8}));
  // Two failures share one message: no means at all for 2 groups, and 2 means for 3 groups.
  for (const TVector<CCase>* wrong : {static_cast<const TVector<CCase>*>(nullptr), &means}) {
    TVector<CCase> three = ZeroCentres(wrong == nullptr ? 2 : 3, 1);
    try {
      UserMeansStart(wrong, three);
      FAIL() << "no error";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), L"Cannot find user defined group means.");
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  }
}

}  // namespace
