// The ensemble engine's inputs and the custom ensemble path: checks of the
// custom group ids, the stored 0-based ensemble and its read-back shapes, the
// report header, and the refusals made before any estimation work starts.
#include <gtest/gtest.h>

#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/basic_exception.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;

// Cases numbered 101, 102, ... with two variables each.
void AddCases(CEnsembleEngineImpl& engine, int32_t count) {
  // Two labels for the two values each case gets: case 101 is (0, 0), case 102 is (1, 2), case 103
  // is (2, 4). The numbers start at 101 so that they cannot be mistaken for the small numbers the
  // tests give to custom records.
  engine.SetVariableLabels({L"x", L"y"});
  for (int32_t i = 0; i < count; ++i) {
    TVector<double> values(2);
    values[0] = i;
    values[1] = 2.0 * i;
    engine.AddCase(101 + i, values);
  }
}

// Returns the message of the refusal, or an empty string when the engine took the record. The code
// of a refusal is checked here as well, so callers compare only the text; an exception of another
// type is not caught and fails the test.
std::wstring AddCustomCaseError(CEnsembleEngineImpl& engine, int32_t caseNumber,
                                std::initializer_list<int32_t> ids) {
  try {
    engine.AddCustomEnsembleCase(caseNumber, Ints(ids));
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
    return e.Message();
  }
  return L"";
}

TEST(EnsembleFront, CustomIdsAreCheckedAgainstTheCurrentListAndStoredZeroBased) {
  CEnsembleEngineImpl engine;
  AddCases(engine, 2);
  engine.SetCustomEnsembleInfo(Ints({3, 5}));
  const struct {
    std::initializer_list<int32_t> ids;
    const wchar_t* error;
  } rows[] = {
      {{0, 1},
       L"While creating the custom ensemble, case 7 contains an invalid group id of '0' for "
       L"solution 1 (3 groups)."},
      {{4, 1},
       L"While creating the custom ensemble, case 7 contains an invalid group id of '4' for "
       L"solution 1 (3 groups)."},
      {{3, 6},
       L"While creating the custom ensemble, case 7 contains an invalid group id of '6' for "
       L"solution 2 (5 groups)."},
      {{1, -2147483647 - 1},
       L"While creating the custom ensemble, case 7 contains an invalid group id of "
       L"'-2147483648' for solution 2 (5 groups)."},
      {{1, 1, 1},
       L"While creating the custom ensemble, case 7 contains 3 group ids, but the custom "
       L"ensemble has 2 solutions."},
      // The first bad id is named even when the list is also too long.
      {{9, 1, 1},
       L"While creating the custom ensemble, case 7 contains an invalid group id of '9' for "
       L"solution 1 (3 groups)."},
  };
  for (const auto& row : rows) EXPECT_EQ(AddCustomCaseError(engine, 7, row.ids), row.error);

  // Only the accepted cases are stored; a shorter list is accepted here.
  engine.AddCustomEnsembleCase(55, Ints({3, 5}));
  engine.AddCustomEnsembleCase(56, Ints({1, 1}));
  engine.SetParameters({.minGroups = 3, .maxGroups = 2, .customEnsemble = true, .randomSeed = 1});
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0) << error;
  const CEnsembleInfo info = EnsembleInfo(engine);
  EXPECT_EQ(info.numSolutions, 2);
  EXPECT_EQ(ToStd(info.groups), (std::vector<int32_t>{3, 5}));
  // Case numbers come from the cases, not from the custom records.
  EXPECT_EQ(ToStd(info.caseNumbers), (std::vector<int32_t>{101, 102}));
  EXPECT_EQ(ToStd(info.memberships), (std::vector<int32_t>{2, 4, 0, 0}));
}

TEST(EnsembleFront, EnsembleInfoIsEmptyBeforeEstimationAndCaseMajorAfter) {
  CEnsembleEngineImpl engine;
  CEnsembleInfo before = EnsembleInfo(engine);
  EXPECT_EQ(before.numSolutions, 0);
  EXPECT_EQ(before.groups.Size() + before.caseNumbers.Size() + before.memberships.Size(), 0);

  AddCases(engine, 4);
  engine.SetCustomEnsembleInfo(Ints({2, 3, 4}));
  engine.AddCustomEnsembleCase(1, Ints({1, 1, 4}));
  engine.AddCustomEnsembleCase(2, Ints({2, 3, 3}));
  engine.AddCustomEnsembleCase(3, Ints({1, 2, 2}));
  engine.AddCustomEnsembleCase(4, Ints({2, 3, 1}));
  engine.AddCustomEnsembleCase(5, Ints({2, 3, 1}));  // beyond the cases: ignored
  engine.SetParameters({.minGroups = 5, .maxGroups = 3, .customEnsemble = true, .randomSeed = 1});
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0) << error;
  const CEnsembleInfo info = EnsembleInfo(engine);
  EXPECT_EQ(info.numSolutions, 3);
  EXPECT_EQ(ToStd(info.caseNumbers), (std::vector<int32_t>{101, 102, 103, 104}));
  EXPECT_EQ(ToStd(info.memberships), (std::vector<int32_t>{0, 0, 3, 1, 2, 2, 0, 1, 1, 1, 2, 0}));
  // Nothing was estimated for a minimum above the maximum.
  for (int32_t k = 2; k <= 5; ++k) EXPECT_FALSE(engine.HoldsSolution(k));
}

// Failures while reading the custom ensemble end the estimation and leave the
// ensemble stored before in place.
TEST(EnsembleFront, CustomEnsembleReadFailures) {
  struct CRow {
    void (*change)(CEnsembleEngineImpl&);  // after a first estimation over 2 cases
    int32_t code;
    const wchar_t* message;
  };
  const CRow rows[] = {
      {[](CEnsembleEngineImpl& e) { e.AddCase(103, TVector<double>(2, 0.0)); }, E_INVALIDARG,
       L"The custom ensemble holds 2 cases, fewer than the 3 cases to be clustered."},
      {[](CEnsembleEngineImpl& e) {
         e.SetCustomEnsembleInfo(Ints({3, 2}));
       },
       E_INVALIDARG, L"An attempt was made to access a variable that does not exist."},
      {[](CEnsembleEngineImpl& e) { e.SetCustomEnsembleInfo(Ints({1})); }, E_FAIL,
       L"While creating the custom ensemble, case 2 contains an invalid group id of '2' for "
       L"solution 1 (1 groups)."},
  };
  for (const CRow& row : rows) {
    CEnsembleEngineImpl engine;
    AddCases(engine, 2);
    engine.SetCustomEnsembleInfo(Ints({3}));
    engine.AddCustomEnsembleCase(1, Ints({1}));
    engine.AddCustomEnsembleCase(2, Ints({2}));
    engine.SetParameters({.minGroups = 2, .maxGroups = 1, .customEnsemble = true, .randomSeed = 1});
    std::wstring error;
    ASSERT_EQ(engine.Estimate(nullptr, error), 0) << error;

    row.change(engine);
    CRecordingWindow window;
    EXPECT_EQ(engine.Estimate(&window, error), row.code);
    EXPECT_EQ(error, row.message);
    EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
    const CEnsembleInfo info = EnsembleInfo(engine);
    EXPECT_EQ(ToStd(info.memberships), (std::vector<int32_t>{0, 1}));
  }
}

TEST(EnsembleFront, HeaderAndCustomCompositionWithNothingToEstimate) {
  CEnsembleEngineImpl engine;
  CFixedClock clock(1700001234, {2024, 11, 23, 15, 4, 9});
  engine.SetClock(&clock);
  AddCases(engine, 5);
  engine.SetCustomEnsembleInfo(Ints({2, 3}));
  const int32_t ids[5][2] = {{1, 3}, {2, 3}, {1, 1}, {1, 2}, {2, 3}};
  for (int32_t i = 0; i < 5; ++i) engine.AddCustomEnsembleCase(i + 1, Ints({ids[i][0], ids[i][1]}));
  engine.SetParameters({.minGroups = 4, .maxGroups = 3, .customEnsemble = true});
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0) << error;

  const std::vector<std::wstring> pieces = window.Pieces();
  ASSERT_EQ(pieces.size(), 4u);
  const std::wstring rule(53, L'=');
  EXPECT_EQ(pieces[0], L"ZOLV (Ensemble) Computation (11/23/2024 3:04:09 PM)\n" + rule +
                           L"\n\nMinimum number of groups                       4"
                           L"\nMaximum number of groups                       3"
                           L"\nUsing custom ensemble file: "
                           L"\nRandom number seed                          1235"
                           L"\n\n\nEnsemble Composition and Group Sizes\n" +
                           rule);
  EXPECT_EQ(pieces[1], L"\n1. User-supplied, 2 groups\n 3 2");
  EXPECT_EQ(pieces[2], L"\n2. User-supplied, 3 groups\n 3 1 1");
  EXPECT_EQ(pieces[3], L"");  // the tabulation of an empty range
  const std::vector<CRecordingWindow::CCall>& calls = window.Calls();
  EXPECT_EQ(calls.front().kind, ECall::kShowProgress);
  EXPECT_EQ(calls.front().text, L"ZOLV (Ensemble) Computation");
  EXPECT_EQ(window.StatusLines(), std::vector<std::wstring>{L"Preparing initial ensemble..."});
  EXPECT_EQ(calls[calls.size() - 2].kind, ECall::kPumpUntilClose);
  EXPECT_EQ(calls.back().kind, ECall::kHideProgress);
  EXPECT_EQ(window.Polls(), 0);
  for (const auto& call : calls) {
    if (call.kind == ECall::kAddMessage) {
      EXPECT_EQ(call.progress, call.text.empty() ? 1.0 : 0.0);
    }
  }
}

TEST(EnsembleFront, HeaderNamesTheRunCountAndAGivenSeed) {
  CEnsembleEngineImpl engine;
  CFixedClock clock;
  engine.SetClock(&clock);
  engine.SetParameters({.minGroups = 3, .maxGroups = 2, .randomSeed = 77});
  engine.AddKMeansRun(2, 0);
  engine.AddHierarchicalRun(3, 1);
  engine.AddKMeansRun(40, 2);
  CRecordingWindow window;
  std::wstring error;
  engine.Estimate(&window, error);
  const std::wstring header = window.Pieces().at(0);
  EXPECT_NE(header.find(L"\nUsing ensemble created from 3 runs."
                        L"\nRandom number seed                            77\n\n\n"),
            std::wstring::npos)
      << header;
}

TEST(EnsembleFront, RefusesBeforeAnyWork) {
  struct CRow {
    int32_t minGroups;
    bool custom;
    CEnsembleRun run;
    const wchar_t* message;  // nullptr: accepted
  };
  const CRow rows[] = {
      {0,
       false,
       {EEnsembleRunKind::kKMeans, 2, 0, 0},
       L"The minimum number of groups must be at least 1; it is 0."},
      {-3,
       true,
       {EEnsembleRunKind::kKMeans, 2, 0, 0},
       L"The minimum number of groups must be at least 1; it is -3."},
      {2,
       false,
       {EEnsembleRunKind::kKMeans, 0, 0, 0},
       L"Ensemble run 2 asks for 0 groups; every run needs at least 1 group."},
      {2,
       false,
       {EEnsembleRunKind::kHierarchical, -1, 0, 1},
       L"Ensemble run 2 asks for -1 groups; every run needs at least 1 group."},
      {2,
       false,
       {EEnsembleRunKind::kKMeans, 3, 4, 0},
       L"Ensemble run 2 (K-Means) has the start strategy 4; ensemble runs take the "
       L"distance-based (0), hierarchical-based (1) or density-based (2) start."},
      {2,
       false,
       {EEnsembleRunKind::kKMeans, 3, -1, 0},
       L"Ensemble run 2 (K-Means) has the start strategy -1; ensemble runs take the "
       L"distance-based (0), hierarchical-based (1) or density-based (2) start."},
      {2,
       false,
       {EEnsembleRunKind::kHierarchical, 3, 0, 4},
       L"Ensemble run 2 (Hierarchical) has the linkage 4; ensemble runs take the single (0), "
       L"average (1), complete (2) or Ward's (3) linkage."},
      {2,
       false,
       {EEnsembleRunKind::kHierarchical, 3, 0, -1},
       L"Ensemble run 2 (Hierarchical) has the linkage -1; ensemble runs take the single (0), "
       L"average (1), complete (2) or Ward's (3) linkage."},
      // The runs are not used by a custom ensemble.
      {2, true, {EEnsembleRunKind::kKMeans, 0, 9, 0}, nullptr},
  };
  for (const CRow& row : rows) {
    CEnsembleEngineImpl engine;
    engine.SetParameters({.minGroups = row.minGroups,
                          .maxGroups = row.minGroups - 1,
                          .customEnsemble = row.custom,
                          .randomSeed = 5});
    engine.AddKMeansRun(2, 1);
    if (row.run.kind == EEnsembleRunKind::kKMeans) {
      engine.AddKMeansRun(row.run.numGroups, row.run.startStrategy);
    } else {
      engine.AddHierarchicalRun(row.run.numGroups, row.run.linkage);
    }
    CRecordingWindow window;
    std::wstring error;
    const int32_t code = engine.Estimate(&window, error);
    if (row.message == nullptr) {
      EXPECT_EQ(code, 0) << error;
      continue;
    }
    EXPECT_EQ(code, E_FAIL);
    EXPECT_EQ(error, row.message);
    // Refused before the window is shown; it is still hidden last.
    ASSERT_EQ(window.Calls().size(), 1u);
    EXPECT_EQ(window.Calls()[0].kind, CRecordingWindow::ECall::kHideProgress);
  }
}

TEST(EnsembleFront, ParametersAndRunsAreStoredAsGiven) {
  CEnsembleEngineImpl engine;
  engine.SetParameters({.minGroups = 5,
                        .maxGroups = 3,
                        .randomSeed = -9,
                        .showSortedDeviations = true,
                        .tabulateAllSolutions = true});
  EXPECT_EQ(engine.MinGroups(), 5);
  EXPECT_EQ(engine.MaxGroups(), 3);
  engine.AddKMeansRun(3, 4);
  engine.AddHierarchicalRun(-2, 7);
  ASSERT_EQ(engine.Runs().size(), 2u);
  const CEnsembleRun& k = engine.Runs()[0];
  const CEnsembleRun& h = engine.Runs()[1];
  EXPECT_EQ(k.kind, EEnsembleRunKind::kKMeans);
  EXPECT_EQ((std::vector<int32_t>{k.numGroups, k.startStrategy, k.linkage}),
            (std::vector<int32_t>{3, 4, 0}));
  EXPECT_EQ(h.kind, EEnsembleRunKind::kHierarchical);
  EXPECT_EQ((std::vector<int32_t>{h.numGroups, h.startStrategy, h.linkage}),
            (std::vector<int32_t>{-2, 0, 7}));
}

}  // namespace
