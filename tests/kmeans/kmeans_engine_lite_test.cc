/*
 * Checks the lite engine through its own calls on a handful of cases small enough to work out by
 * hand. RunnerWith sets the number of variables and then adds the cases, in that order because
 * AddCases compares each case with the number set. Run then searches for a solution and
 * GetMemberships reads it back. The tests compare the partition, or the way a bad request is
 * turned down: too many groups return false, while a mismatched case or too few groups raise
 * CBasicException.
 */
#include "foundation/basic_exception.h"
#include "kmeans/kmeans_engine_lite.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kmeans/test_data.h"
#include "tests/support/recording_window.h"

namespace {

// The first case sets the number of variables; an empty list gives 0 instead of reading cases[0].
CKMeansEngineLite RunnerWith(const TVector<CCase>& cases) {
  CKMeansEngineLite lite;
  lite.SetNumVariables(cases.Size() > 0 ? cases[0].NumVariables() : 0);
  lite.AddCases(cases);
  return lite;
}

// The eight cases differ from one another, so eight groups can hold one case each.
const TVector<CCase> kEight = Cases({{1, 7}, {2, 5}, {9, 1}, {4, 4}, {8, 8}, {0, 3}, {6, 2}, {3, 9}});

// The labels depend on which case starts which group, so they are sorted before they are compared
// with 0 to 7.
TEST(KMeansEngineLite, AsManyGroupsAsDistinctCasesPutsEveryCaseInItsOwnGroup) {
  CKMeansEngineLite lite = RunnerWith(kEight);
  ASSERT_TRUE(lite.Run(8, 0, 11));
  std::vector<int32_t> groups = ToStd(lite.GetMemberships());
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(KMeansEngineLite, MoreGroupsThanCasesReturnsOneAndKeepsTheEarlierSolution) {
  CKMeansEngineLite lite = RunnerWith(kEight);
  ASSERT_TRUE(lite.Run(3, 1, 5));
  const std::vector<int32_t> before = ToStd(lite.GetMemberships());
  EXPECT_FALSE(lite.Run(9, 0, 5));
  EXPECT_EQ(ToStd(lite.GetMemberships()), before);
}

TEST(KMeansEngineLite, SameSeedSameResultAndSeedZeroReadsTheClock) {
  for (int32_t method : {0, 1, 2}) {
    SCOPED_TRACE(method);
    CKMeansEngineLite a = RunnerWith(kEight), b = RunnerWith(kEight);
    ASSERT_TRUE(a.Run(3, method, 42));
    const std::vector<int32_t> first = ToStd(a.GetMemberships());
    ASSERT_TRUE(a.Run(3, method, 1));  // something else in between
    ASSERT_TRUE(a.Run(3, method, 42));
    EXPECT_EQ(ToStd(a.GetMemberships()), first);

    // Seed 0 at clock second 1700000000 means seed 1700000000 % 10000 + 1 = 1.
    CFixedClock clock(1700000000);
    // The engine gets a pointer, so the clock has to live until b has run.
    b.SetClock(&clock);
    ASSERT_TRUE(b.Run(3, method, 0));
    ASSERT_TRUE(a.Run(3, method, 1));
    EXPECT_EQ(ToStd(b.GetMemberships()), ToStd(a.GetMemberships()));
  }
}

// From k zero centres every case ties and goes to group 0 in the first pass:
// means 4 and 0 for cases 1, 2, 9. Then 1 moves to group 1, 2 ties (2 from
// both) and stays in group 0: means 5.5 and 1. Then 2 moves too: 9 and 1.5,
// stable after that.
TEST(KMeansEngineLite, UnknownStartMethodStartsFromZeroCentres) {
  for (int32_t method : {4, -1}) {
    CKMeansEngineLite lite = RunnerWith(Cases({{1}, {2}, {9}}));
    ASSERT_TRUE(lite.Run(2, method, 3));
    EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{1, 1, 0}));
  }
}

// The third case has two variables where one is expected. 1 and 2 are already stored by then, and
// 5 after it is not, hence two memberships of -1.
TEST(KMeansEngineLite, AddCasesKeepsTheCasesBeforeAMismatch) {
  CKMeansEngineLite lite;
  lite.SetNumVariables(1);
  EXPECT_TRUE(lite.GetMemberships().Size() == 0);
  try {
    lite.AddCases(Cases({{1}, {2}, {3, 4}, {5}}));
    FAIL() << "no error";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Message(), L"The number of variables does not match the expected number.");
    EXPECT_EQ(e.Code(), E_FAIL);
  }
  EXPECT_EQ(ToStd(lite.GetMemberships()), (std::vector<int32_t>{-1, -1}));  // no solution yet
  lite.AddCases(Cases({{10}}));
  ASSERT_TRUE(lite.Run(2, 0, 1));
  const std::vector<int32_t> groups = ToStd(lite.GetMemberships());
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], groups[1]);  // 1 and 2 together, 10 alone
  EXPECT_NE(groups[0], groups[2]);

  lite.ClearCases();
  EXPECT_FALSE(lite.Run(1, 0, 1));
}

TEST(KMeansEngineLite, FewerThanOneGroupIsRaised) {
  CKMeansEngineLite lite = RunnerWith(kEight);
  try {
    lite.Run(0, 0, 1);
    ADD_FAILURE() << "no failure raised";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
    EXPECT_EQ(e.Message(), L"The number of groups (0) must be at least 1.");
  }
}

}  // namespace
