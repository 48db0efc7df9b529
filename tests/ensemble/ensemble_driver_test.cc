// The ensemble estimation driver: numbers of groups above the number of
// cases, the tabulation of the estimated ones, the elapsed-time line, and the
// failures that end an estimation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;

// A clock that moves on by step seconds at every reading.
class CSteppingClock : public IClock {
 public:
  explicit CSteppingClock(int64_t step) : step_(step) {}
  int64_t NowSeconds() const override { return now_ += step_; }
  CLocalTime LocalNow() const override { return {}; }

 private:
  int64_t step_;
  mutable int64_t now_ = 1700000000;
};

// Four cases; a custom ensemble that gives every case its own group in one
// solution and pairs them in another.
void FourCases(CEnsembleEngineImpl& engine, bool labels = true) {
  if (labels) engine.SetVariableLabels({L"v"});
  engine.SetCustomEnsembleInfo(Ints({4, 2}));
  for (int32_t i = 0; i < 4; ++i) {
    TVector<double> v(1);
    v[0] = 3.0 * i;
    engine.AddCase(i + 1, v);
    engine.AddCustomEnsembleCase(i + 1, Ints({i + 1, i / 2 + 1}));
  }
}

int Occurrences(const std::wstring& text, const std::wstring& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(EnsembleDriver, GroupsAboveTheCasesAreSkippedAndLeftOutOfTheTabulation) {
  CEnsembleEngineImpl engine;
  FourCases(engine);
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 6,
                        .customEnsemble = true,
                        .randomSeed = 3,
                        .tabulateAllSolutions = true});
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0) << error;

  std::vector<std::pair<std::wstring, double>> skips;
  for (const auto& call : window.Calls()) {
    if (call.kind == ECall::kAddMessage &&
        call.text.find(L"could not be estimated") != std::wstring::npos)
      skips.emplace_back(call.text, call.progress);
  }
  const std::vector<std::pair<std::wstring, double>> expected = {
      {L"\nSolution for 5 groups could not be estimated because there are more groups than cases.",
       900 / 1500.0},
      {L"\nSolution for 6 groups could not be estimated because there are more groups than cases.",
       1200 / 1500.0}};
  EXPECT_EQ(skips, expected);

  const std::vector<CRecordingWindow::CCall>& calls = window.Calls();
  ASSERT_GE(calls.size(), 3u);
  const CRecordingWindow::CCall& tabulation = calls[calls.size() - 3];
  EXPECT_EQ(tabulation.progress, 1.0);
  EXPECT_EQ(Occurrences(tabulation.text, L"Tabulation of"), 3);
  for (const wchar_t* pair : {L"2 group vs. 3", L"2 group vs. 4", L"3 group vs. 4"})
    EXPECT_EQ(Occurrences(tabulation.text, pair), 1) << pair;
  EXPECT_EQ(calls[calls.size() - 2].kind, ECall::kPumpUntilClose);
  EXPECT_EQ(calls.back().kind, ECall::kHideProgress);

  for (int32_t k = 2; k <= 6; ++k) EXPECT_EQ(engine.HoldsSolution(k), k <= 4) << k;
  // Four groups of four cases: every case on its own.
  const std::vector<int32_t> m4 = ToStd(engine.SolutionMemberships(4));
  ASSERT_EQ(m4.size(), 4u);
  for (int32_t a = 0; a < 4; ++a)
    for (int32_t b = a + 1; b < 4; ++b) EXPECT_NE(m4[a], m4[b]);
  const TVector<CCase> means4 = engine.SolutionMeans(4);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(means4[m4[c]][0], 3.0 * c);
}

TEST(EnsembleDriver, ElapsedTimeOfASolution) {
  CEnsembleEngineImpl engine;
  CSteppingClock clock(3725);
  engine.SetClock(&clock);
  FourCases(engine);
  engine.SetParameters({.minGroups = 2, .maxGroups = 2, .customEnsemble = true, .randomSeed = 3});
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0) << error;
  const std::vector<std::wstring> pieces = window.Pieces();
  ASSERT_GE(pieces.size(), 2u);
  const std::wstring line = L"\n\nThe elapsed time for this solution was 1:02:05.\n";
  const std::wstring& section = pieces[pieces.size() - 2];
  ASSERT_GE(section.size(), line.size());
  EXPECT_EQ(section.substr(section.size() - line.size()), line);
}

// Failures after the ensemble was composed: it stays stored, and so do the
// solutions finished before the failure.
TEST(EnsembleDriver, FailuresEndTheEstimation) {
  struct CRow {
    const wchar_t* name;
    void (*setUp)(CEnsembleEngineImpl&);
    int32_t code;
    const wchar_t* message;  // nullptr: any
    int32_t solutions;       // in the stored ensemble
    bool holds2;
  };
  const CRow rows[] = {
      // Every run left out: nothing to form a consensus from.
      {L"empty ensemble",
       [](CEnsembleEngineImpl& e) {
         e.SetVariableLabels({L"v"});
         for (int32_t i = 0; i < 4; ++i) e.AddCase(i + 1, TVector<double>(1, 0.0));
         e.AddKMeansRun(500, 0);
         e.AddHierarchicalRun(4, 0);
         e.SetParameters({.minGroups = 2, .maxGroups = 3, .randomSeed = 3});
       },
       E_FAIL, L"The ensemble holds no solutions, so no consensus solution can be formed.", 0,
       false},
      // No labels: the group means section cannot be written, after the
      // solution was stored.
      {L"no labels",
       [](CEnsembleEngineImpl& e) {
         FourCases(e, false);
         e.SetParameters({.minGroups = 2, .maxGroups = 3, .customEnsemble = true, .randomSeed = 3});
       },
       E_FAIL, nullptr, 2, true},
  };
  for (const CRow& row : rows) {
    CEnsembleEngineImpl engine;
    row.setUp(engine);
    CRecordingWindow window;
    std::wstring error;
    EXPECT_EQ(engine.Estimate(&window, error), row.code) << row.name;
    if (row.message != nullptr) {
      EXPECT_EQ(error, row.message) << row.name;
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(window.Count(ECall::kPumpUntilClose), 0);
    EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
    int32_t numSolutions = -1;
    TVector<int32_t> groups, numbers, memberships;
    engine.GetEnsembleInfo(numSolutions, groups, numbers, memberships);
    EXPECT_EQ(numSolutions, row.solutions) << row.name;
    EXPECT_EQ(engine.HoldsSolution(2), row.holds2) << row.name;
    EXPECT_FALSE(engine.HoldsSolution(3));
  }
}

// Results of an earlier estimation do not survive one that fails before its
// first solution, and cases added later are not part of them.
TEST(EnsembleDriver, ResultsBelongToTheLastEstimation) {
  CEnsembleEngineImpl engine;
  FourCases(engine);
  engine.SetParameters({.minGroups = 2, .maxGroups = 3, .customEnsemble = true, .randomSeed = 3});
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0) << error;
  ASSERT_TRUE(engine.HoldsSolution(2));
  engine.AddCase(5, TVector<double>(1, 0.0));
  EXPECT_EQ(engine.SolutionMemberships(2).Size(), 4);

  // The fifth case has no custom memberships: composition fails.
  EXPECT_EQ(engine.Estimate(nullptr, error), E_INVALIDARG);
  EXPECT_FALSE(engine.HoldsSolution(2));
  int32_t numSolutions = -1;
  TVector<int32_t> groups, numbers, memberships;
  engine.GetEnsembleInfo(numSolutions, groups, numbers, memberships);
  EXPECT_EQ(numSolutions, 2);
  EXPECT_EQ(numbers.Size(), 4);  // the stored ensemble still covers its four cases
  EXPECT_EQ(memberships.Size(), 8);
}

}  // namespace

namespace {

// A window that, at every poll, tries to start another estimation and to
// change what the running one reads, and records the refusals.
class CMeddlingWindow : public CRecordingWindow {
 public:
  explicit CMeddlingWindow(CEnsembleEngineImpl& engine) : engine_(engine) {}
  bool PumpCheckIsCanceled() override {
    std::wstring error;
    nested.push_back(engine_.Estimate(nullptr, error));
    nestedErrors.push_back(error);
    const std::vector<std::function<void()>> changes = {
        [&] { engine_.SetVariableLabels({L"a", L"b"}); },
        [&] { engine_.AddCase(99, Values({1.0})); },
        [&] { engine_.ReserveCases(100, 1); },
        [&] { engine_.SetParameters({.minGroups = 5,
                                     .maxGroups = 9,
                                     .customEnsemble = true,
                                     .randomSeed = 11,
                                     .showSortedDeviations = true}); },
        [&] { engine_.AddKMeansRun(7, 0); },
        [&] { engine_.AddHierarchicalRun(7, 2); },
        [&] { engine_.SetCustomEnsembleInfo(Ints({3})); },
        [&] { engine_.AddCustomEnsembleCase(1, Ints({1})); },
    };
    for (const auto& change : changes) {
      try {
        change();
        refusals.push_back(L"accepted");
      } catch (const CBasicException& e) {
        refusals.push_back(e.Message());
      }
    }
    return CRecordingWindow::PumpCheckIsCanceled();
  }
  std::vector<int32_t> nested;
  std::vector<std::wstring> nestedErrors;
  std::vector<std::wstring> refusals;

 private:
  CEnsembleEngineImpl& engine_;
};

void TwelveCasesTwoRuns(CEnsembleEngineImpl& engine, const IClock& clock) {
  engine.SetClock(&clock);
  engine.SetVariableLabels({L"x", L"y"});
  for (int32_t i = 0; i < 12; ++i) engine.AddCase(i + 1, Values({double(i % 4), double(i / 4)}));
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 4,
                        .randomSeed = 5,
                        .tabulateAllSolutions = true});
  engine.AddKMeansRun(3, 0);
  engine.AddHierarchicalRun(4, 2);
}

TEST(EnsembleDriver, TheWindowCannotStartAnotherEstimationOrChangeWhatTheRunningOneReads) {
  CFixedClock clock;
  CEnsembleEngineImpl plain;
  TwelveCasesTwoRuns(plain, clock);
  CRecordingWindow plainWindow;
  std::wstring error;
  ASSERT_EQ(plain.Estimate(&plainWindow, error), 0) << error;

  CEnsembleEngineImpl engine;
  TwelveCasesTwoRuns(engine, clock);
  CMeddlingWindow window(engine);
  ASSERT_EQ(engine.Estimate(&window, error), 0) << error;
  ASSERT_FALSE(window.nested.empty());
  for (size_t i = 0; i < window.nested.size(); ++i) {
    EXPECT_EQ(window.nested[i], E_FAIL);
    EXPECT_EQ(window.nestedErrors[i], L"An estimation cannot be started while an estimation is running.");
  }
  const std::vector<std::wstring> once = {
      L"Variable labels cannot be set while an estimation is running.",
      L"Cases cannot be added while an estimation is running.",
      L"Cases cannot be added while an estimation is running.",
      L"Parameters cannot be set while an estimation is running.",
      L"Ensemble runs cannot be added while an estimation is running.",
      L"Ensemble runs cannot be added while an estimation is running.",
      L"The custom ensemble cannot be changed while an estimation is running.",
      L"The custom ensemble cannot be changed while an estimation is running."};
  ASSERT_EQ(window.refusals.size(), once.size() * window.nested.size());
  for (size_t i = 0; i < window.refusals.size(); ++i) EXPECT_EQ(window.refusals[i], once[i % once.size()]);
  // The estimation went on as if the window had done nothing.
  EXPECT_EQ(window.Pieces(), plainWindow.Pieces());
  for (int32_t k = 2; k <= 4; ++k) {
    const TVector<int32_t> got = engine.SolutionMemberships(k);
    const TVector<int32_t> want = plain.SolutionMemberships(k);
    ASSERT_EQ(got.Size(), want.Size());
    for (int32_t i = 0; i < got.Size(); ++i) EXPECT_EQ(got[i], want[i]) << k << ", case " << i;
  }
  // Afterwards the engine takes changes and estimates again.
  engine.AddKMeansRun(2, 0);
  engine.AddCase(13, Values({9.0, 9.0}));
  EXPECT_EQ(engine.Estimate(nullptr, error), 0) << error;
}

}  // namespace
