/*
 * Checks how the k-means engine takes its parameters, user start cases and user group means, and
 * what it leaves untouched when it refuses a call. The first test is a table: each row prepares a
 * new engine, makes one call that must throw, and compares the message and code of the exception.
 * The second keeps one engine through a series of parameter changes, so each step there builds on
 * the state left by the one before.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kmeans/kmeans_engine_impl.h"
#include "tests/kmeans/test_data.h"

namespace {

using orvane::SS_DISTANCE;

// Fields not named here keep their defaults; the last test relies on that when it expects
// SS_DISTANCE and an outlier distance of 0.0 after this call.
void Params(CKMeansEngineImpl& e, int32_t min, int32_t max) {
  e.SetParameters({.minGroups = min,
                   .maxGroups = max,
                   .numReplications = 1,
                   .maxIterations = 10,
                   .minGroupSize = 1,
                   .randomSeed = 7});
}

// Builds a start case with one membership, always group 1, for each number of groups in the range:
// 2 to 4 gives 4 - 2 + 1 = 3 entries. A maximum more than one below the minimum would turn
// negative and become a huge size in the cast.
CCaseMembership StartCase(int32_t min, int32_t max) {
  return CCaseMembership(1, min, max, std::vector<int32_t>(static_cast<size_t>(max - min + 1), 1));
}

// Several rows break more than one rule, and the expected message shows which check comes first.
// For group means the order is parameters, range of k, labels, then number of values: k = 9
// without parameters reports the parameters, and k = 1 without labels reports the range.
TEST(KMeansFront, UserStartOperationsRefuseInTheOrderOfTheirChecks) {
  const TVector<CCase> twoMeans = Points({{1}, {2}});
  struct {
    const char* what;
    std::function<void(CKMeansEngineImpl&)> setup;
    std::function<void(CKMeansEngineImpl&)> call;
    std::wstring message;
  } const rows[] = {
      {"start case, no parameters", [](CKMeansEngineImpl&) {},
       [](CKMeansEngineImpl& e) { e.AddUserStartCase(StartCase(0, 0)); },
       L"User start cases cannot be added before parameters are set."},
      {"start case, minimum 0 counts as unset", [](CKMeansEngineImpl& e) { Params(e, 0, 5); },
       [](CKMeansEngineImpl& e) { e.AddUserStartCase(StartCase(0, 5)); },
       L"User start cases cannot be added before parameters are set."},
      {"start case, other minimum", [](CKMeansEngineImpl& e) { Params(e, 2, 5); },
       [](CKMeansEngineImpl& e) { e.AddUserStartCase(StartCase(3, 5)); },
       L"A user start case has an invalid minimum number of groups."},
      {"start case, other maximum", [](CKMeansEngineImpl& e) { Params(e, 2, 5); },
       [](CKMeansEngineImpl& e) { e.AddUserStartCase(StartCase(2, 4)); },
       L"A user start case has an invalid maximum number of groups."},
      {"means, no parameters, bad k", [](CKMeansEngineImpl&) {},
       [&](CKMeansEngineImpl& e) { e.AddUserGroupMeans(9, twoMeans); },
       L"User start group means cannot be added before parameters are set."},
      {"means, minimum 0 counts as unset", [](CKMeansEngineImpl& e) { Params(e, 0, 5); },
       [&](CKMeansEngineImpl& e) { e.AddUserGroupMeans(2, twoMeans); },
       L"User start group means cannot be added before parameters are set."},
      {"means, k above the range", [](CKMeansEngineImpl& e) { Params(e, 2, 5); },
       [&](CKMeansEngineImpl& e) { e.AddUserGroupMeans(6, twoMeans); },
       L"A user start group means has an invalid number of groups."},
      {"means, k below the range, no labels", [](CKMeansEngineImpl& e) { Params(e, 2, 5); },
       [&](CKMeansEngineImpl& e) { e.AddUserGroupMeans(1, twoMeans); },
       L"A user start group means has an invalid number of groups."},
      {"means before labels", [](CKMeansEngineImpl& e) { Params(e, 2, 5); },
       [&](CKMeansEngineImpl& e) { e.AddUserGroupMeans(2, twoMeans); },
       L"User start group means cannot be added before labels are set."},
      {"means with the wrong number of values",
       [](CKMeansEngineImpl& e) {
         // Two labels make two variables, so the call gets past the label check and fails on means
         // that hold one value each.
         e.SetVariableLabels({L"a", L"b"});
         Params(e, 2, 5);
       },
       [&](CKMeansEngineImpl& e) { e.AddUserGroupMeans(2, twoMeans); },
       L"The user start group means for 2 groups hold 1 values for group 1, but there are 2 "
       L"variables."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CKMeansEngineImpl engine;
    // Setup stays outside the try, so an exception from it cannot pass for the expected refusal.
    row.setup(engine);
    try {
      row.call(engine);
      ADD_FAILURE() << "no error";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), row.message);
      // Every refusal carries this same code, so only the message tells which check fired.
      EXPECT_EQ(e.Code(), E_FAIL);
    }
    EXPECT_EQ(engine.NumUserStartCases(), 0);
  }
}

TEST(KMeansFront, StartCasesAccumulateAndARefusedRangeChangesNothing) {
  CKMeansEngineImpl engine;
  Params(engine, 2, 3);
  engine.AddUserStartCase(CCaseMembership(4, 2, 3, {1, 2}));
  engine.AddUserStartCase(CCaseMembership(4, 2, 3, {2, 1}));  // same case number: kept too
  EXPECT_EQ(engine.NumUserStartCases(), 2);

  Params(engine, 4, 3);  // an empty range holds no user means entries
  EXPECT_EQ(engine.NumUserGroupMeansEntries(), 0);
  EXPECT_EQ(engine.MinGroups(), 4);

  // One entry for each number of groups from 2 to 6: 6 - 2 + 1 = 5.
  Params(engine, 2, 6);
  EXPECT_EQ(engine.NumUserGroupMeansEntries(), 5);
  try {
    // A maximum one below the minimum was accepted above as an empty range; 3 against 5 is two
    // below and must throw. Values such as 9 replications against 1 differ from those in force, so
    // a partial store would show in the checks that follow.
    engine.SetParameters({.minGroups = 5,
                          .maxGroups = 3,
                          .numReplications = 9,
                          .maxIterations = 9,
                          .minGroupSize = 9,
                          .outlierDistance = 2.0,
                          .startStrategy = orvane::SS_RANDOM,
                          .randomSeed = 9,
                          .showSortedDeviations = true,
                          .tabulateAllSolutions = true});
    FAIL() << "no error";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
    EXPECT_EQ(e.Message(),
              L"The maximum number of groups (3) is more than one below the minimum number of "
              L"groups (5); the parameters are left as they were.");
  }
  // Nothing is stored: every value and the entries are as they were.
  EXPECT_EQ(engine.MinGroups(), 2);
  EXPECT_EQ(engine.MaxGroups(), 6);
  EXPECT_EQ(engine.Parameters().numReplications, 1);
  EXPECT_EQ(engine.Parameters().startStrategy, orvane::SS_DISTANCE);
  EXPECT_EQ(engine.Parameters().outlierDistance, 0.0);
  EXPECT_FALSE(engine.Parameters().tabulateAllSolutions);
  EXPECT_EQ(engine.NumUserGroupMeansEntries(), 5);
}

}  // namespace
