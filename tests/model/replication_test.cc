#include <gtest/gtest.h>

#include <cmath>

#include "model/replication.h"
#include "model/results.h"
#include "tests/support/fixtures.h"

namespace {

// Points on a line: case i sits at x = xs[i].
TVector<CCase> Points(std::initializer_list<double> xs) {
  TVector<CCase> cases(static_cast<int32_t>(xs.size()));
  int32_t i = 0;
  for (double x : xs) {
    TVector<double> v(1);
    v[0] = x;
    cases[i] = CCase(i + 1, v);
    ++i;
  }
  return cases;
}

// The same points as the flat case matrix the memberships read.
CCaseMatrix Rows(std::initializer_list<double> xs) {
  CCaseMatrix rows;
  rows.Assign(Points(xs), static_cast<int32_t>(xs.size()), 1);
  return rows;
}

TEST(SolutionAgreementTest, RelabelledPartitionsAgreeExactly) {
  EXPECT_EQ(SolutionAgreement(3, Ints({0, 0, 1, 1, 2, 2}), Ints({2, 2, 0, 0, 1, 1})), 1.0);
  EXPECT_EQ(SolutionAgreement(2, Ints({0, 1, 0, 1}), Ints({1, 0, 1, 0})), 1.0);
}

TEST(SolutionAgreementTest, TwentyOfThirtyMatchedWithThreeGroups) {
  // A: ten cases in each group. B agrees on the first 20 cases (groups 0 and 1,
  // relabelled), and puts the last ten, A's group 2, into B's groups 0 and 1.
  TVector<int32_t> a(30), b(30);
  for (int32_t i = 0; i < 30; ++i) {
    a[i] = i / 10;
    if (i < 10) b[i] = 1;
    else if (i < 20) b[i] = 0;
    else b[i] = i % 2;  // five to each, none to B's group 2
  }
  // Matched after swaps: 10 + 10 + 0 = 20, so ((20/30) * 3 - 1) / 2 = 0.5.
  EXPECT_DOUBLE_EQ(SolutionAgreement(3, a, b), 0.5);
}

TEST(SolutionAgreementTest, OutliersTakePartInTheMatching) {
  // Outliers in both count as matched.
  EXPECT_EQ(SolutionAgreement(2, Ints({-1, 0, 1}), Ints({-1, 1, 0})), 1.0);
  // A's outliers can be matched with a group of B: A = (-1, -1, 0, 0), B = (0, 0, 1, 1).
  // Swapping B's columns 0 and 1 pairs A's outliers with B's group 0 and A's
  // group 0 with B's group 1: 4 matched, ((4/4) * 2 - 1) / 1 = 1.
  EXPECT_EQ(SolutionAgreement(2, Ints({-1, -1, 0, 0}), Ints({0, 0, 1, 1})), 1.0);
}

// The matching is the local optimum of the column swaps in sweep order, not
// the best matching. Cross-tabulations are written rows A = -1, 0, 1 by
// columns B = -1, 0, 1.
TEST(SolutionAgreementTest, SweepsStopAtTheFirstLocalOptimumInSweepOrder) {
  // (2 3 0 / 0 2 3 / 3 0 2): no single swap raises the diagonal of 6, though
  // the cyclic matching would give 9. Matched 6 of 15: (6/15) * 2 - 1 = -0.2.
  const TVector<int32_t> cyclicA = Ints({-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1});
  const TVector<int32_t> cyclicB = Ints({-1, -1, 0, 0, 0, 0, 0, 1, 1, 1, -1, -1, -1, 1, 1});
  EXPECT_DOUBLE_EQ(SolutionAgreement(2, cyclicA, cyclicB), -0.2);
  // (1 0 2 / 0 1 1 / 1 1 0): the pair (0, 1) does not swap, (0, 2) does (1 < 3),
  // giving (2 0 1 / 1 1 0 / 0 1 1), where no swap helps: matched 4 of 7, so
  // (4/7) * 2 - 1 = 1/7. Trying (1, 2) first would end at 3 matched.
  const TVector<int32_t> orderA = Ints({-1, -1, -1, 0, 0, 1, 1});
  const TVector<int32_t> orderB = Ints({-1, 1, 1, 0, 1, -1, 0});
  EXPECT_DOUBLE_EQ(SolutionAgreement(2, orderA, orderB), 1.0 / 7.0);
}

TEST(SolutionAgreementTest, OneGroupFollowsIeeeArithmetic) {
  EXPECT_TRUE(std::isnan(SolutionAgreement(1, Ints({0, 0, 0}), Ints({0, 0, 0}))));
  const double partial = SolutionAgreement(1, Ints({0, 0, -1}), Ints({0, 0, 0}));
  EXPECT_TRUE(std::isinf(partial) && partial < 0);
}

TEST(ReplicationTest, MembershipsThresholdAndSizes) {
  const CCaseMatrix cases = Rows({0, 1, 9, 10, 5, 30});
  TVector<CCase> means = Points({0.5, 9.5});
  CReplication r;
  EXPECT_EQ(r.GetGroupCount(), -1);
  r.SetSolution(2, 0, means, DBL_MAX);
  // 5 is 4.5 from both means: the tie goes to group 0. Nothing is an outlier.
  const TVector<int32_t> all = r.Memberships(cases);
  const int32_t expected[] = {0, 0, 1, 1, 0, 1};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(all[i], expected[i]) << i;

  // Threshold 20.25 = 4.5^2: the strict test makes case 5 (d^2 = 20.25) an outlier.
  r.SetSolution(2, 0, means, 20.25);
  const TVector<int32_t> some = r.Memberships(cases);
  EXPECT_EQ(some[4], -1);
  EXPECT_EQ(some[5], -1);
  EXPECT_EQ(some[3], 1);
  const TVector<int32_t> sizes = r.GroupSizes(cases);
  EXPECT_EQ(sizes[0], 2);
  EXPECT_EQ(sizes[1], 2);

  // A group without members makes the smallest size 0.
  r.SetSolution(2, 0, Points({0.5, 100}), 20.25);
  EXPECT_EQ(r.SmallestGroupSize(Rows({0, 1})), 0);
}

TEST(ReplicationTest, ReproducibilityAndReorder) {
  const CCaseMatrix cases = Rows({0, 1, 9, 10});
  CReplication a, b, c;
  a.SetSolution(2, 0, Points({0.5, 9.5}), DBL_MAX);
  b.SetSolution(2, 1, Points({9.5, 0.5}), DBL_MAX);
  c.SetSolution(3, 2, Points({0, 1, 9.5}), DBL_MAX);
  EXPECT_EQ(a.Reproducibility(b, cases), 1.0);
  try {
    a.Reproducibility(c, cases);
    FAIL();
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Message(),
              L"Cannot calculate reproducibility for solutions with differing numbers of groups.");
    EXPECT_EQ(e.Code(), E_FAIL);
  }

  c.ReorderGroups(Ints({0, 1, 2, 3}));  // identity
  EXPECT_EQ(c.Means()[2][0], 9.5);
  c.ReorderGroups(Ints({0, 3, 1, 2}));  // new 0 = old 2, new 1 = old 0, new 2 = old 1
  EXPECT_EQ(c.Means()[0][0], 9.5);
  EXPECT_EQ(c.Means()[1][0], 0.0);
  EXPECT_EQ(c.Means()[2][0], 1.0);
}

// A minimal engine for the shared result rules.
struct CFakeEngine {
  CCaseStore store;
  CReplication solution;  // for 3 groups only
  bool HoldsSolution(int32_t k) const { return k == 3; }
  TVector<CCase> SolutionMeans(int32_t) const { return solution.GetMeans(); }
  TVector<int32_t> SolutionMemberships(int32_t) const {
    CCaseMatrix values;
    values.Assign(store);
    return solution.Memberships(values);
  }
  const CCaseStore& CaseStore() const { return store; }
};

TEST(ResultsTest, GetGroupsShapesAndRange) {
  CFakeEngine engine;
  const double data[][2] = {{0, 0}, {0, 1}, {10, 10}, {20, 0}};
  const int32_t numbers[] = {5, 5, 8, 9};  // a repeated case number is kept
  for (int i = 0; i < 4; ++i) {
    TVector<double> v(2);
    v[0] = data[i][0];
    v[1] = data[i][1];
    engine.store.AddCase(numbers[i], v);
  }
  engine.store.BeginEstimation();
  engine.store.AddCase(99, TVector<double>(2, 0.0));  // after the estimation: not in the results
  TVector<CCase> means(3);
  const double m[][2] = {{0, 0.5}, {10, 10}, {20, 0}};
  for (int g = 0; g < 3; ++g) {
    TVector<double> v(2);
    v[0] = m[g][0];
    v[1] = m[g][1];
    means[g] = CCase(g, v);
  }
  engine.solution.SetSolution(3, 0, means, DBL_MAX);

  CSolutionRange range;
  EXPECT_EQ(range.Min(), 0);
  EXPECT_EQ(range.Max(), 0);
  range.Set(2, 6);
  for (int32_t k : {1, 2, 7}) {
    try {
      GetGroups(range, engine, k);
      ADD_FAILURE() << k;
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), L"The requested solution does not exist.");
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  }
  const CGroupsResult r = GetGroups(range, engine, 3);
  ASSERT_EQ(r.groupVariables.Size(), 6);
  const double expected[] = {0, 0.5, 10, 10, 20, 0};  // group-major
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.groupVariables[i], expected[i]);
  ASSERT_EQ(r.caseNumbers.Size(), 4);
  EXPECT_EQ(r.caseNumbers[0], 5);
  EXPECT_EQ(r.caseNumbers[1], 5);
  EXPECT_EQ(r.memberships[2], 1);
  EXPECT_EQ(r.memberships[3], 2);

  range.Set(4, 6);  // a range that no longer contains 3
  EXPECT_THROW(GetGroups(range, engine, 3), CBasicException);
}

}  // namespace
