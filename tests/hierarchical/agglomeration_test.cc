#include "hierarchical/agglomeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "hierarchical/linkage_method.h"
#include "tests/hierarchical/brute_force_clustering.h"
#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"

namespace {


void ExpectMeansNear(const TVector<CCase>& actual, const std::vector<std::vector<double>>& expected,
                     double tolerance) {
  ASSERT_EQ(actual.Size(), static_cast<int32_t>(expected.size()));
  for (int32_t g = 0; g < actual.Size(); ++g) {
    EXPECT_EQ(actual[g].CaseNumber(), g + 1);
    ASSERT_EQ(actual[g].NumVariables(), static_cast<int32_t>(expected[g].size()));
    for (int32_t v = 0; v < actual[g].NumVariables(); ++v)
      EXPECT_NEAR(actual[g].Variables()[v], expected[g][v], tolerance) << "group " << g + 1;
  }
}

// Points 0, 2, 5, 9, 14 on a line (second variable constant 1). Pair
// distances: ab 2, ac 5, ad 9, ae 14, bc 3, bd 7, be 12, cd 4, ce 9, de 5.
// Every linkage merges a-b first (2). Then
//  single:   ab-c 3 < cd 4       -> abc; abc-d 4 < de 5 -> abcd; then e.
//  complete: ab-c 5, cd 4        -> cd;  ab-cd 9 ties cd-e 9, ab-cd scans first -> abcd.
//  average:  mean ab 1: ab-c 4 ties c-d 4, ab-c scans first -> abc (mean 7/3);
//            abc-d 6.67 > de 5   -> de (mean 11.5).
TEST(AgglomerationTest, HandExampleEveryCutOfEachLinkage) {
  const TVector<CCase> cases = MakeCases({{0, 1}, {2, 1}, {5, 1}, {9, 1}, {14, 1}});
  struct CRow {
    int32_t linkage;
    int32_t groups;
    std::vector<double> firstValues;  // the first variable of each group mean
  };
  const std::vector<CRow> table = {
      {orvane::LM_SINGLE, 5, {0, 2, 5, 9, 14}},   {orvane::LM_SINGLE, 4, {1, 5, 9, 14}},
      {orvane::LM_SINGLE, 3, {7.0 / 3, 9, 14}},   {orvane::LM_SINGLE, 2, {4, 14}},
      {orvane::LM_SINGLE, 1, {6}},                {orvane::LM_COMPLETE, 4, {1, 5, 9, 14}},
      {orvane::LM_COMPLETE, 3, {1, 7, 14}},       {orvane::LM_COMPLETE, 2, {4, 14}},
      {orvane::LM_COMPLETE, 1, {6}},              {orvane::LM_AVERAGE, 5, {0, 2, 5, 9, 14}},
      {orvane::LM_AVERAGE, 4, {1, 5, 9, 14}},     {orvane::LM_AVERAGE, 3, {7.0 / 3, 9, 14}},
      {orvane::LM_AVERAGE, 2, {7.0 / 3, 11.5}},   {orvane::LM_AVERAGE, 1, {6}},
  };
  for (const CRow& row : table) {
    SCOPED_TRACE(testing::Message() << "linkage " << row.linkage << ", " << row.groups << " groups");
    std::vector<std::vector<double>> expected;
    for (double x : row.firstValues) expected.push_back({x, 1.0});
    ExpectMeansNear(AgglomerateCases(Rows(cases), row.groups, row.linkage), expected, 1e-12);
  }
}

TEST(AgglomerationTest, NoMergeWhenGroupsEqualCasesAndOneGroupIsTheGrandMean) {
  const std::vector<std::vector<double>> rows = {{3, -1}, {0.5, 2}, {7, 7}, {-2, 4}};
  const TVector<CCase> cases = MakeCases(rows);
  for (int32_t linkage : {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD}) {
    SCOPED_TRACE(linkage);
    const TVector<CCase> all = AgglomerateCases(Rows(cases), 4, linkage);
    ExpectMeansNear(all, rows, 0.0);
    ExpectMeansNear(AgglomerateCases(Rows(cases), 1, linkage), {{2.125, 3.0}}, 1e-12);
  }
}

TEST(AgglomerationTest, TiesGoToTheFirstPairInScanOrder) {
  // Three corners of a unit simplex: all distances are sqrt(2) to the bit.
  const TVector<CCase> simplex = MakeCases({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Two duplicate pairs, (0, 3) and (1, 2), and a near neighbour of case 0:
  // the duplicates merge before the 0.001 pair, (0, 3) before (1, 2).
  const TVector<CCase> duplicates = MakeCases({{0}, {10}, {10}, {0}, {0.001}});
  for (int32_t linkage : {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD}) {
    SCOPED_TRACE(linkage);
    ExpectMeansNear(AgglomerateCases(Rows(simplex), 2, linkage), {{0.5, 0.5, 0}, {0, 0, 1}}, 0.0);
    ExpectMeansNear(AgglomerateCases(Rows(duplicates), 4, linkage), {{0}, {10}, {10}, {0.001}}, 0.0);
    ExpectMeansNear(AgglomerateCases(Rows(duplicates), 3, linkage), {{0}, {10}, {0.001}}, 0.0);
  }
}

// Every cut of every linkage against the reference on random data: reals
// (no ties) for all four, and small integers (many exact ties and
// duplicates) for single and complete, whose distances are the original
// pair distances to the bit.
TEST(AgglomerationTest, EveryCutMatchesTheReference) {
  struct CSetup {
    int32_t linkage;
    EReferenceLinkage reference;
    bool grid;
  };
  const std::vector<CSetup> setups = {
      {orvane::LM_SINGLE, EReferenceLinkage::kSingle, false},
      {orvane::LM_AVERAGE, EReferenceLinkage::kCentroid, false},
      {orvane::LM_COMPLETE, EReferenceLinkage::kComplete, false},
      {orvane::LM_WARD, EReferenceLinkage::kWard, false},
      {orvane::LM_SINGLE, EReferenceLinkage::kSingle, true},
      {orvane::LM_COMPLETE, EReferenceLinkage::kComplete, true},
  };
  for (const CSetup& setup : setups) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      const auto points = RandomPoints(seed, 13, 3, setup.grid);
      const TVector<CCase> cases = MakeCases(points);
      const std::vector<Clusters> states = ReferenceAgglomeration(points, setup.reference);
      for (int32_t g = 1; g <= 13; ++g) {
        SCOPED_TRACE(testing::Message() << "linkage " << setup.linkage << " grid " << setup.grid
                                        << " seed " << seed << " groups " << g);
        std::vector<std::vector<double>> expected;
        for (const auto& members : states[static_cast<size_t>(g)])
          expected.push_back(ClusterMean(points, members));
        ExpectMeansNear(AgglomerateCases(Rows(cases), g, setup.linkage), expected, 1e-9);
      }
    }
  }
}

// Clusters with sorted members, ordered by their smallest member.
Clusters Normalised(Clusters clusters) {
  for (auto& members : clusters) std::sort(members.begin(), members.end());
  std::sort(clusters.begin(), clusters.end());
  return clusters;
}

// Replaying the merge sequence gives the reference's clusters after every
// merge, each step naming the clusters by their linkage-matrix ids with the
// merged pair's cluster distance and size; its tree cuts are those clusters.
TEST(AgglomerationTest, MergeSequenceReplaysTheReferenceStates) {
  struct CSetup {
    int32_t linkage;
    EReferenceLinkage reference;
    bool grid;
  };
  const std::vector<CSetup> setups = {
      {orvane::LM_SINGLE, EReferenceLinkage::kSingle, true},
      {orvane::LM_COMPLETE, EReferenceLinkage::kComplete, true},
      {orvane::LM_AVERAGE, EReferenceLinkage::kCentroid, false},
      {orvane::LM_WARD, EReferenceLinkage::kWard, false},
  };
  for (const CSetup& setup : setups) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << "linkage " << setup.linkage << " seed " << seed);
      const int n = 12;
      const auto points = RandomPoints(seed, n, 2, setup.grid);
      const std::vector<Clusters> states = ReferenceAgglomeration(points, setup.reference);
      const std::vector<CMergeStep> steps = AgglomerationMergeSequence(Rows(MakeCases(points)), setup.linkage);
      ASSERT_EQ(steps.size(), static_cast<size_t>(n - 1));
      std::vector<std::vector<int>> byId;  // members of every cluster id
      for (int i = 0; i < n; ++i) byId.push_back({i});
      std::vector<bool> live(static_cast<size_t>(n), true);
      for (size_t i = 0; i < steps.size(); ++i) {
        const CMergeStep& step = steps[i];
        ASSERT_LT(step.first, step.second);
        ASSERT_LT(step.second, n + static_cast<int>(i));
        ASSERT_TRUE(live[static_cast<size_t>(step.first)] && live[static_cast<size_t>(step.second)]);
        const auto& a = byId[static_cast<size_t>(step.first)];
        const auto& b = byId[static_cast<size_t>(step.second)];
        EXPECT_NEAR(step.distance, ClusterDistance(points, a, b, setup.reference), 1e-9) << i;
        std::vector<int> joined = a;
        joined.insert(joined.end(), b.begin(), b.end());
        EXPECT_EQ(step.size, static_cast<int32_t>(joined.size()));
        live[static_cast<size_t>(step.first)] = live[static_cast<size_t>(step.second)] = false;
        byId.push_back(joined);
        live.push_back(true);
        Clusters now;
        for (size_t id = 0; id < byId.size(); ++id)
          if (live[id]) now.push_back(byId[id]);
        EXPECT_EQ(Normalised(now), Normalised(states[static_cast<size_t>(n) - i - 1])) << i;
      }
      // The tree cut at every g: the reference's clusters, numbered by their earliest case.
      for (int32_t g = 1; g <= n; ++g) {
        const TVector<int32_t> cut = TreeCut(steps, n, g);
        EXPECT_EQ(std::vector<int32_t>(cut.Data(), cut.Data() + n),
                  ClusterLabels(states[static_cast<size_t>(g)], n))
            << g << " groups";
      }
    }
  }
}

TEST(AgglomerationTest, RefusesWhatCannotBeClustered) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct CRow {
    std::vector<std::vector<double>> rows;
    int32_t groups;
    int32_t linkage;
    const wchar_t* message;
  };
  const std::vector<CRow> table = {
      {{{1}, {2}}, 0, orvane::LM_SINGLE,
       L"Cannot form 0 groups from 2 cases: the number of groups must lie between 1 and the "
       L"number of cases."},
      {{{1}, {2}}, 3, orvane::LM_SINGLE,
       L"Cannot form 3 groups from 2 cases: the number of groups must lie between 1 and the "
       L"number of cases."},
      {{{1}, {2}}, 1, 4, L"The linkage method 4 is not one of single (0), average (1), complete (2) or ward (3)."},
      {{{nan}, {1}, {2}}, 1, orvane::LM_SINGLE,
       L"Cannot merge 2 clusters into 1: no finite distance is left between them (the data hold "
       L"values that are not finite or too large)."},
      {{{1e200}, {-1e200}}, 1, orvane::LM_AVERAGE,
       L"Cannot merge 2 clusters into 1: no finite distance is left between them (the data hold "
       L"values that are not finite or too large)."},
  };
  for (const CRow& row : table) {
    try {
      AgglomerateCases(Rows(MakeCases(row.rows)), row.groups, row.linkage);
      ADD_FAILURE() << "no failure for " << row.groups << " groups";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), row.message);
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  }
}

}  // namespace
