#include "foundation/basic_exception.h"
#include "hierarchical/hierarchical_engine_lite.h"

#include <gtest/gtest.h>

#include <vector>

#include "hierarchical/agglomeration.h"
#include "hierarchical/linkage_method.h"
#include "tests/hierarchical/brute_force_clustering.h"
#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"

namespace {

void Fill(CHierarchicalEngineLite& lite, const std::vector<std::vector<double>>& rows) {
  lite.SetNumVariables(static_cast<int32_t>(rows[0].size()));
  lite.AddCases(MakeCases(rows));
}

// Eight cases on a line in four tight pairs, the pairs ever farther apart:
// single linkage cuts {01}{23}{4}{5}{6}{7} ... predictably.
const std::vector<std::vector<double>> kLine = {{0}, {1}, {10}, {11.5}, {30}, {32}, {60}, {63}};

TEST(HierarchicalEngineLiteTest, OnePassRecordsEveryRequestedCut) {
  CHierarchicalEngineLite lite;
  Fill(lite, kLine);
  lite.AddRequests(orvane::LM_SINGLE, Ints({3, 5}));
  ASSERT_TRUE(lite.GetSolution(5, orvane::LM_SINGLE));
  EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 4}));
  // Cases added now would show in a new pass; the cut at 3 comes from the first.
  lite.AddCases(MakeCases({{100}}));
  ASSERT_TRUE(lite.GetSolution(3, orvane::LM_SINGLE));
  EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 2, 2}));
}

TEST(HierarchicalEngineLiteTest, RequestBookkeeping) {
  CHierarchicalEngineLite lite;
  Fill(lite, kLine);
  lite.AddRequests(orvane::LM_SINGLE, Ints({3, 5, 3}));
  lite.AddRequests(orvane::LM_SINGLE, Ints({5, 3}));
  lite.AddRequests(orvane::LM_COMPLETE, Ints({3, 8, 7}));
  lite.AddRequests(orvane::LM_AVERAGE, Ints({}));

  // N groups cannot be cut: status 1, and the current result is its empty list.
  ASSERT_TRUE(lite.GetSolution(3, orvane::LM_COMPLETE));
  EXPECT_FALSE(lite.GetSolution(8, orvane::LM_COMPLETE));
  EXPECT_EQ(lite.GetMemberships().Size(), 0);
  // N - 1 groups merges only the closest pair (0 and 1, distance 1).
  ASSERT_TRUE(lite.GetSolution(7, orvane::LM_COMPLETE));
  EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{0, 0, 1, 2, 3, 4, 5, 6}));

  for (auto [groups, linkage] : std::vector<std::pair<int32_t, int32_t>>{
           {4, orvane::LM_SINGLE}, {3, orvane::LM_AVERAGE}, {3, 7}}) {
    try {
      lite.GetSolution(groups, linkage);
      ADD_FAILURE() << "no failure raised for " << groups << " groups, linkage " << linkage;
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Code(), E_FAIL);
      EXPECT_EQ(e.Message(), L"The solution was not in the request list.");
    }
  }
}

TEST(HierarchicalEngineLiteTest, OnlyUncuttableRequestsAnswerOne) {
  CHierarchicalEngineLite lite;
  Fill(lite, {{0}, {1}, {5}});
  lite.AddRequests(orvane::LM_AVERAGE, Ints({3, 4}));
  EXPECT_FALSE(lite.GetSolution(3, orvane::LM_AVERAGE));
  EXPECT_FALSE(lite.GetSolution(4, orvane::LM_AVERAGE));
  EXPECT_EQ(lite.GetMemberships().Size(), 0);
}

// With (0, 0), (2, 0), (1, 3) and (1, 6.1): a and b merge first (2). The
// full engine then puts the pair at 3 from c (the distance from the mean
// (1, 0)), below c-d 3.1, and joins c to it; the lite runner puts it at the
// mean of the distances a-c and b-c, sqrt(10) = 3.162, above 3.1, and joins
// c to d instead.
TEST(HierarchicalEngineLiteTest, AverageIsTheMeanMemberDistanceNotTheMeanDistance) {
  const std::vector<std::vector<double>> rows = {{0, 0}, {2, 0}, {1, 3}, {1, 6.1}};
  CHierarchicalEngineLite lite;
  Fill(lite, rows);
  lite.AddRequests(orvane::LM_AVERAGE, Ints({2}));
  ASSERT_TRUE(lite.GetSolution(2, orvane::LM_AVERAGE));
  EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{0, 0, 1, 1}));

  const TVector<CCase> means = AgglomerateCases(Rows(MakeCases(rows)), 2, orvane::LM_AVERAGE);
  EXPECT_DOUBLE_EQ(means[0].Variables()[1], 1.0);  // (0 + 0 + 3) / 3
  EXPECT_DOUBLE_EQ(means[1].Variables()[1], 6.1);
}

TEST(HierarchicalEngineLiteTest, EveryCutMatchesTheReference) {
  const std::vector<std::pair<int32_t, EReferenceLinkage>> linkages = {
      {orvane::LM_SINGLE, EReferenceLinkage::kSingle},
      {orvane::LM_AVERAGE, EReferenceLinkage::kMeanPairwise},
      {orvane::LM_COMPLETE, EReferenceLinkage::kComplete}};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const auto points = RandomPoints(seed, 12, 2, false);
    CHierarchicalEngineLite lite;
    Fill(lite, points);
    TVector<int32_t> all(11);
    for (int32_t g = 1; g <= 11; ++g) all[g - 1] = g;
    for (const auto& [linkage, reference] : linkages) {
      lite.AddRequests(linkage, all);
      const std::vector<Clusters> states = ReferenceAgglomeration(points, reference);
      for (int32_t g = 11; g >= 1; --g) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " linkage " << linkage << " groups " << g);
        ASSERT_TRUE(lite.GetSolution(g, linkage));
        EXPECT_EQ(ToStd(lite.GetMemberships()), ClusterLabels(states[static_cast<size_t>(g)], 12));
      }
    }
  }
}

TEST(HierarchicalEngineLiteTest, InputErrors) {
  CHierarchicalEngineLite lite;
  lite.SetNumVariables(2);
  try {
    lite.AddCases(MakeCases({{0, 0}, {1, 1}, {2}, {3, 3}}));
    ADD_FAILURE() << "mismatch accepted";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Message(), L"The number of variables does not match the expected number.");
    EXPECT_EQ(e.Code(), E_FAIL);
  }
  // The two cases before the mismatch stay: one cut of 1 group covers both.
  lite.AddRequests(orvane::LM_SINGLE, Ints({1}));
  ASSERT_TRUE(lite.GetSolution(1, orvane::LM_SINGLE));
  EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{0, 0}));

  struct CRow {
    int32_t linkage;
    int32_t groups;
    const wchar_t* message;
  };
  for (const CRow& row : std::vector<CRow>{
           {orvane::LM_SINGLE, 0, L"A hierarchical solution needs at least 1 group; 0 groups were requested."},
           {orvane::LM_AVERAGE, -2, L"A hierarchical solution needs at least 1 group; -2 groups were requested."},
           {4, 2, L"The linkage method 4 is not one of single (0), average (1), complete (2) or ward (3)."}}) {
    try {
      lite.AddRequests(row.linkage, Ints({row.groups}));
      ADD_FAILURE() << "accepted " << row.groups << " groups, linkage " << row.linkage;
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), row.message);
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  }
}

TEST(HierarchicalEngineLiteTest, NonFiniteDataRaises) {
  CHierarchicalEngineLite lite;
  // Every squared difference overflows: no finite distance at all.
  Fill(lite, {{1e200}, {-1e200}, {0}});
  lite.AddRequests(orvane::LM_COMPLETE, Ints({1}));
  try {
    lite.GetSolution(1, orvane::LM_COMPLETE);
    ADD_FAILURE() << "no failure raised";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
    EXPECT_EQ(e.Message(), L"Cannot merge 3 clusters into 2: no finite distance is left between "
                           L"them (the data hold values that are not finite or too large).");
  }
}

}  // namespace
