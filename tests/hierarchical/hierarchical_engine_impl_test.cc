/*
 * Drives the hierarchical engine through whole estimations and checks what it sends to its window,
 * what it returns (0 when done, 1 when cancelled, E_FAIL with a message when refused) and what
 * results it holds afterwards. Most tests share a fixture of five cases small enough to cluster by
 * hand. Each sets parameters, calls Estimate with a recording window or with none, then compares
 * the recorded pieces, progress fractions and order of calls, or asks for solutions and the merge
 * sequence. Those results belong to the last estimation: later cases or parameters must not alter
 * them, and the next estimation discards them. Fixed or stepping clocks make the times in the
 * report predictable.
 */
#include "hierarchical/hierarchical_engine_impl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/group_means_report.h"
#include "report/tabulation.h"
#include "tests/support/recording_window.h"
#include "tests/support/fixtures.h"

namespace {

using ECall = CRecordingWindow::ECall;

const std::wstring kRule(53, L'=');
// The time in the title is the one the fixed clock gives, so a test that compares a header has to
// install that clock before it estimates.
const std::wstring kTitle = L"QIV (Hierarchical) Computation (3/7/2024 9:05:02 AM)\n" + kRule;

// The numbers are right-aligned in ten columns. The linkage line brings its own leading line break
// and trailing blank line, so nothing may be added between it and the maximum.
std::wstring Header(int32_t min, int32_t max, const std::wstring& linkageLine) {
  return kTitle + FormatText(L"\n\nMinimum number of groups              %10d", min) +
         FormatText(L"\nMaximum number of groups              %10d", max) + linkageLine;
}

// The fraction sent with each piece, in order.
std::vector<double> Fractions(const CRecordingWindow& window) {
  // Calls that show, poll or hide the window carry no piece and are left out, so entry i here
  // belongs to entry i of Pieces().
  std::vector<double> fractions;
  for (const auto& call : window.Calls())
    if (call.kind == CRecordingWindow::ECall::kAddMessage) fractions.push_back(call.progress);
  return fractions;
}

// A clock whose seconds move on by step at every reading.
class CSteppingClock : public CFixedClock {
 public:
  // The first reading gives the fixed time itself, the second that time plus step, the third plus
  // twice step. Two readings in a row therefore differ by exactly step, whatever was done between
  // them.
  explicit CSteppingClock(int64_t step) : step_(step) {}
  int64_t NowSeconds() const override {
    const int64_t now = CFixedClock::NowSeconds() + readings_ * step_;
    ++readings_;
    return now;
  }

 private:
  int64_t step_;
  // Mutable because reading the time is a const operation, yet each reading has to move the clock
  // on.
  mutable int64_t readings_ = 0;
};

// Five cases on a line, 0, 2, 5, 9, 14, with a constant second variable.
// Complete linkage: a-b (2), then c-d (4), then ab-cd (9, tied with cd-e and
// first in scan order), so the cuts are
//   3 groups: means 1, 7, 14; nearest means: 0 0 1 1 2, sizes 2 2 1
//   2 groups: means 4, 14;    nearest means: 0 0 0 0 1, sizes 4 1
class HierarchicalEngineImplTest : public testing::Test {
 protected:
  void SetUp() override {
    // Without the fixed clock the title and the elapsed times would change from run to run.
    engine_.SetClock(&clock_);
    engine_.SetVariableLabels({L"position", L"constant"});
    // Case numbers run from 101 to 105, apart from the positions 0 to 4, so a mix-up of number and
    // position would show. The constant second variable adds nothing to a distance, which leaves
    // the distances on the line as they are.
    int32_t number = 101;
    for (double x : {0.0, 2.0, 5.0, 9.0, 14.0}) engine_.AddCase(number++, Values({x, 1.0}));
  }
  // Copies the five cases of SetUp back out of the engine's store, for building the expected
  // report. The count is fixed here, so a change to SetUp's list must be made here too.
  TVector<CCase> Cases() const {
    TVector<CCase> cases(5);
    for (int32_t i = 0; i < 5; ++i) cases[i] = engine_.CaseStore().Case(i);
    return cases;
  }
  // Group means as the engine should number them, from 1 in the order given. The second variable's
  // mean is 1 because every case has 1 there.
  static TVector<CCase> Means(std::initializer_list<double> firstValues) {
    TVector<CCase> means(static_cast<int32_t>(firstValues.size()));
    int32_t g = 0;
    for (double x : firstValues) {
      means[g] = CCase(g + 1, Values({x, 1.0}));
      ++g;
    }
    return means;
  }

  // Declared before the engine that is given its address: members are destroyed in reverse order,
  // so the clock outlives the engine.
  CFixedClock clock_;
  CHierarchicalEngineImpl engine_;
  CRecordingWindow window_;
  std::wstring error_;
};

TEST_F(HierarchicalEngineImplTest, FullReportPieceByPiece) {
  engine_.SetParameters({.minGroups = 2,
                         .maxGroups = 3,
                         .linkage = orvane::LM_COMPLETE,
                         .showSortedDeviations = true,
                         .tabulateAllSolutions = true});
  ASSERT_EQ(engine_.Estimate(&window_, error_), 0);

  const TVector<CCase> list = Cases();
  CCaseMatrix cases;
  cases.Assign(list, list.Size(), 2);
  // Case 9 lies 5 away from both means, 4 and 14, and is expected in the first group; going to the
  // later one would make the sizes 3 and 2 instead of 4 and 1.
  const TVector<int32_t> two = Ints({0, 0, 0, 0, 1});
  const TVector<int32_t> three = Ints({0, 0, 1, 1, 2});
  // The fixed clock does not move during a solution, hence zero elapsed time.
  const std::wstring elapsed = L"\n\n\n\nThe elapsed time for this solution was 0:00:00.\n";
  const std::vector<std::wstring> labels = {L"position", L"constant"};
  // The fraction is that of the number of groups within the range, (k - min) / (max - min): 0 for
  // 2 groups and 1 for 3. A heading and its report go out with the same fraction, the header with
  // 0 and the tabulation with 1.
  const std::vector<std::pair<std::wstring, double>> expected = {
      {Header(2, 3, L"\nUsing complete linkage.\n\n"), 0.0},
      {L"\n\nSolution for 2 Groups", 0.0},
      {GroupMeansReport(labels, Means({4, 14}), cases, two, Ints({4, 1}), true) + elapsed, 0.0},
      {L"\n\nSolution for 3 Groups", 1.0},
      {GroupMeansReport(labels, Means({1, 7, 14}), cases, three, Ints({2, 2, 1}), true) + elapsed, 1.0},
      {Tabulation(2, 3, true, 5, {&two, &three}), 1.0},
  };
  std::vector<std::pair<std::wstring, double>> sent;
  std::vector<ECall> kinds;
  for (const auto& call : window_.Calls()) {
    kinds.push_back(call.kind);
    if (call.kind == ECall::kAddMessage) sent.emplace_back(call.text, call.progress);
  }
  EXPECT_EQ(window_.Calls().front().text, L"QIV (Hierarchical) Computation");
  // The expected pieces are built by the report functions themselves, so this checks that the
  // engine feeds them the right means, memberships and sizes in the right order, not their layout.
  EXPECT_EQ(sent, expected);
  // Each solution is a heading, a poll and then its report, so a cancel at the poll leaves the
  // heading without a report. The window waits for the user after the last piece and is hidden
  // last.
  EXPECT_EQ(kinds, (std::vector<ECall>{ECall::kShowProgress, ECall::kAddMessage, ECall::kAddMessage,
                                       ECall::kPumpCheckIsCanceled, ECall::kAddMessage,
                                       ECall::kAddMessage, ECall::kPumpCheckIsCanceled,
                                       ECall::kAddMessage, ECall::kAddMessage,
                                       ECall::kPumpUntilClose, ECall::kHideProgress}));
}

TEST_F(HierarchicalEngineImplTest, HeaderNamesTheLinkage) {
  const std::vector<std::pair<int32_t, std::wstring>> table = {
      {orvane::LM_SINGLE, L"\nUsing single linkage.\n\n"},
      {orvane::LM_AVERAGE, L"\nUsing average linkage.\n\n"},
      {orvane::LM_COMPLETE, L"\nUsing complete linkage.\n\n"}};
  for (const auto& [linkage, line] : table) {
    // A new window for each row, since a recording window keeps what it was sent and the first
    // piece must be this row's header.
    CRecordingWindow window;
    engine_.SetParameters({.minGroups = 1, .maxGroups = 1, .linkage = linkage});
    ASSERT_EQ(engine_.Estimate(&window, error_), 0);
    ASSERT_FALSE(window.Pieces().empty());
    EXPECT_EQ(window.Pieces()[0], Header(1, 1, line));
    // A range of one number: every piece but the tabulation goes at 0.
    EXPECT_EQ(Fractions(window), (std::vector<double>{0.0, 0.0, 0.0, 1.0}));
  }
}

TEST_F(HierarchicalEngineImplTest, ResultsWithoutAWindow) {
  engine_.SetParameters({.minGroups = 2, .maxGroups = 5, .linkage = orvane::LM_COMPLETE});
  ASSERT_EQ(engine_.Estimate(nullptr, error_), 0);
  // Added after the estimation and before the results are read: the memberships below must still
  // have five entries.
  engine_.AddCase(106, Values({100.0, 1.0}));  // not part of these results
  for (int32_t k : {2, 3, 4, 5}) EXPECT_TRUE(engine_.HoldsSolution(k)) << k;
  for (int32_t k : {1, 6}) EXPECT_FALSE(engine_.HoldsSolution(k)) << k;
  const TVector<CCase> means = engine_.SolutionMeans(3);
  ASSERT_EQ(means.Size(), 3);
  // The second of three groups holds the cases at 5 and 9, so its mean is 7.
  EXPECT_EQ(means[1].Variables()[0], 7.0);
  EXPECT_EQ(ToStd(engine_.SolutionMemberships(3)), (std::vector<int32_t>{0, 0, 1, 1, 2}));
  EXPECT_EQ(ToStd(engine_.SolutionMemberships(5)), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(HierarchicalEngineImplTest, NumbersOfGroupsAboveTheCasesAreSkipped) {
  engine_.SetParameters({.minGroups = 4, .maxGroups = 7, .tabulateAllSolutions = true});
  ASSERT_EQ(engine_.Estimate(&window_, error_), 0);
  const std::vector<std::wstring> pieces = window_.Pieces();
  // One header, a heading and a report each for 4 and 5 groups, one skip line each for 6 and 7,
  // and the tabulation. The skip lines are therefore pieces 5 and 6.
  ASSERT_EQ(pieces.size(), 8u);
  const std::wstring skip = L" groups could not be estimated because there are more groups than cases.";
  EXPECT_EQ(pieces[5], L"\nSolution for 6" + skip);
  EXPECT_EQ(pieces[6], L"\nSolution for 7" + skip);
  // The range 4 to 7 has three steps, so 5 groups go out at 1/3 and 6 at 2/3: skipped numbers
  // count towards the progress like estimated ones.
  EXPECT_EQ(Fractions(window_),
            (std::vector<double>{0.0, 0.0, 0.0, 1.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 1.0}));
  // Only 4 vs. 5 has both sides, also with every pair asked for.
  EXPECT_EQ(pieces[7].find(L"\n\nTabulation of 4 group vs. 5 group solutions"), 0u);
  // The text starts with two line breaks, which puts the first "Tabulation" at index 2. A search
  // from 3 passes over it and finds a second table if there is one.
  EXPECT_EQ(pieces[7].find(L"Tabulation", 3), std::wstring::npos);
  EXPECT_TRUE(engine_.HoldsSolution(5));
  EXPECT_FALSE(engine_.HoldsSolution(6));
}

TEST_F(HierarchicalEngineImplTest, RangeAtTheTopOfTheIntegers) {
  // The maximum is the largest 32-bit integer, so a loop that steps its counter past the maximum
  // before it stops would overflow. It also shows that a huge number of groups is skipped without
  // trying to store anything of that size.
  engine_.SetParameters({.minGroups = 2147483646,
                         .maxGroups = 2147483647,
                         .tabulateAllSolutions = true});
  ASSERT_EQ(engine_.Estimate(&window_, error_), 0);
  const std::wstring skip = L" groups could not be estimated because there are more groups than cases.";
  // With no solution to compare, the tabulation is empty but still sent as the last piece. The
  // header also shows that single linkage is the default.
  EXPECT_EQ(window_.Pieces(),
            (std::vector<std::wstring>{Header(2147483646, 2147483647, L"\nUsing single linkage.\n\n"),
                                       L"\nSolution for 2147483646" + skip,
                                       L"\nSolution for 2147483647" + skip, L""}));
  EXPECT_EQ(Fractions(window_), (std::vector<double>{0.0, 0.0, 1.0, 1.0}));
}

TEST_F(HierarchicalEngineImplTest, CancelAtTheFirstPoll) {
  engine_.SetParameters({.minGroups = 2, .maxGroups = 4, .linkage = orvane::LM_AVERAGE});
  window_.CancelAtPoll(1);
  ASSERT_EQ(engine_.Estimate(&window_, error_), 1);
  EXPECT_EQ(window_.Report(), Header(2, 4, L"\nUsing average linkage.\n\n") +
                                  L"\n\nSolution for 2 Groups\n*Canceled by user");
  EXPECT_EQ(window_.Count(ECall::kPumpUntilClose), 0);
  EXPECT_EQ(window_.Calls().back().kind, ECall::kHideProgress);
  // This poll comes after the solution is stored and before its report is sent, so the solution is
  // held although the user never saw its report. A cancel inside the agglomeration, tested further
  // down, leaves none.
  EXPECT_TRUE(engine_.HoldsSolution(2));
  EXPECT_FALSE(engine_.HoldsSolution(3));
}

// A host's window may call back into the engine, from every piece and every
// poll. A second estimation started from there reset the solutions the
// running one was writing; a range widened by one from the first piece had
// the cuts indexed past their end, and one narrowed to (3, 3) had the 3-group
// solution served from the 4-group cut. Every input is refused until the
// estimation ends, which goes on as if nothing had happened.
TEST_F(HierarchicalEngineImplTest, TheWindowCannotStartAnEstimationOrChangeWhatTheRunningOneReads) {
  struct CMeddlingWindow : CRecordingWindow {
    CHierarchicalEngineImpl* engine = nullptr;
    std::vector<std::wstring> answers;
    void Meddle() {
      // Six attempts in a fixed order, which the list of expected messages below follows entry by
      // entry. Adding one here needs its message there.
      const std::vector<std::function<void()>> changes = {
          [&] { engine->SetParameters({.minGroups = 2,
                                       .maxGroups = 5,
                                       .linkage = orvane::LM_COMPLETE,
                                       .tabulateAllSolutions = true}); },
          [&] { engine->SetParameters({.minGroups = 3, .maxGroups = 3}); },
          [&] { engine->SetVariableLabels({L"a", L"b"}); },
          [&] { engine->AddCase(99, Values({3.0, 1.0})); },
          [&] { engine->ReserveCases(1000, 2); },
          [&] {
            // Estimate reports a refusal by its return value and not by an exception, so the
            // message is thrown here to be collected like the other five.
            std::wstring error;
            EXPECT_EQ(engine->Estimate(nullptr, error), E_FAIL);
            throw CBasicException(error, E_FAIL);
          },
      };
      for (const auto& change : changes) {
        try {
          change();
          // Reached only if the engine took the change; the comparison below then fails and names
          // the attempt by its index.
          answers.push_back(L"accepted");
        } catch (const CBasicException& e) {
          EXPECT_EQ(e.Code(), E_FAIL);
          answers.push_back(e.Message());
        }
      }
    }
    void AddMessage(const std::wstring& piece, double progress) override {
      // The piece is recorded before the engine is called back, so the record keeps the order in
      // which the pieces were sent.
      CRecordingWindow::AddMessage(piece, progress);
      Meddle();
    }
    bool PumpCheckIsCanceled() override {
      Meddle();
      return CRecordingWindow::PumpCheckIsCanceled();
    }
  };
  const std::vector<std::wstring> once = {
      L"Parameters cannot be set while an estimation is running.",
      L"Parameters cannot be set while an estimation is running.",
      L"Variable labels cannot be set while an estimation is running.",
      L"Cases cannot be added while an estimation is running.",
      L"Cases cannot be added while an estimation is running.",
      L"An estimation cannot be started while an estimation is running."};
  // A first run with a window that does not interfere gives the pieces and means which the second
  // run, with the same parameters, must repeat exactly.
  engine_.SetParameters({.minGroups = 2,
                         .maxGroups = 4,
                         .linkage = orvane::LM_COMPLETE,
                         .tabulateAllSolutions = true});
  ASSERT_EQ(engine_.Estimate(&window_, error_), 0) << error_;
  std::vector<TVector<CCase>> plainMeans;
  for (int32_t k = 2; k <= 4; ++k) plainMeans.push_back(engine_.SolutionMeans(k));

  CMeddlingWindow window;
  window.engine = &engine_;
  ASSERT_EQ(engine_.Estimate(&window, error_), 0) << error_;
  ASSERT_FALSE(window.answers.empty());
  // Each callback adds six answers, so a remainder would mean that one was broken off part way,
  // and the index modulo six picks the expected message.
  ASSERT_EQ(window.answers.size() % once.size(), 0u);
  for (size_t i = 0; i < window.answers.size(); ++i) EXPECT_EQ(window.answers[i], once[i % once.size()]) << i;
  EXPECT_EQ(window.Pieces(), window_.Pieces());
  // The attempts asked for 2 to 5 and 3 to 3; the range kept must be the one the estimation
  // started with.
  EXPECT_EQ(engine_.EstimatedRange().Min(), 2);
  EXPECT_EQ(engine_.EstimatedRange().Max(), 4);
  EXPECT_FALSE(engine_.HoldsSolution(5));
  for (int32_t k = 2; k <= 4; ++k) {
    const TVector<CCase> means = engine_.SolutionMeans(k);
    ASSERT_EQ(means.Size(), k);
    for (int32_t g = 0; g < k; ++g) EXPECT_EQ(means[g], plainMeans[static_cast<size_t>(k - 2)][g]) << k;
  }
  EXPECT_EQ(engine_.CaseStore().NumCases(), 5);
  EXPECT_EQ(engine_.CaseStore().Labels(), (std::vector<std::wstring>{L"position", L"constant"}));

  // Once it has ended, every change is taken again.
  engine_.SetParameters({.minGroups = 3, .maxGroups = 3});
  engine_.SetVariableLabels({L"a", L"b"});
  engine_.AddCase(99, Values({3.0, 1.0}));
  ASSERT_EQ(engine_.Estimate(nullptr, error_), 0) << error_;
  EXPECT_EQ(engine_.SolutionMeans(3).Size(), 3);
  EXPECT_EQ(engine_.CaseStore().NumCases(), 6);
}

TEST_F(HierarchicalEngineImplTest, MinimumAboveMaximumStoresNothing) {
  // Fills solutions 2 and 3 first, so that their absence at the end shows the second estimation
  // cleared them. An empty range is no failure: it returns 0, sends a header and an empty
  // tabulation and still waits for the window to close.
  engine_.SetParameters({.minGroups = 2, .maxGroups = 3});
  ASSERT_EQ(engine_.Estimate(nullptr, error_), 0);
  engine_.SetParameters({.minGroups = 3, .maxGroups = 2});
  ASSERT_EQ(engine_.Estimate(&window_, error_), 0);
  EXPECT_EQ(window_.Pieces(), (std::vector<std::wstring>{Header(3, 2, L"\nUsing single linkage.\n\n"), L""}));
  EXPECT_EQ(Fractions(window_), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(window_.Count(ECall::kPumpUntilClose), 1);
  for (int32_t k : {2, 3}) EXPECT_FALSE(engine_.HoldsSolution(k));
}

TEST_F(HierarchicalEngineImplTest, ElapsedTimeSpansTheSolution) {
  // 3725 seconds are 3600 + 120 + 5, so 1:02:05. This holds if the clock is read once before and
  // once after the solution with no reading between; one more would make it 7450 seconds, or
  // 2:04:10.
  CSteppingClock clock(3725);
  engine_.SetClock(&clock);
  engine_.SetParameters({.minGroups = 2, .maxGroups = 2});
  ASSERT_EQ(engine_.Estimate(&window_, error_), 0);
  const std::wstring solution = window_.Pieces()[2];
  const std::wstring line = L"\n\n\n\nThe elapsed time for this solution was 1:02:05.\n";
  ASSERT_GE(solution.size(), line.size());
  EXPECT_EQ(solution.substr(solution.size() - line.size()), line);
}

TEST_F(HierarchicalEngineImplTest, FailuresEndTheEstimation) {
  struct CRow {
    int32_t min;
    int32_t linkage;
    const wchar_t* message;
  };
  const std::vector<CRow> table = {
      {0, orvane::LM_SINGLE, L"The minimum number of groups must be at least 1; it is 0."},
      {-3, orvane::LM_AVERAGE, L"The minimum number of groups must be at least 1; it is -3."},
      {2, 4, L"The linkage method 4 is not one of single (0), average (1), complete (2) or ward (3)."},
      {2, -1, L"The linkage method -1 is not one of single (0), average (1), complete (2) or ward (3)."},
  };
  // A successful estimation first, so that each refused one has results to discard.
  engine_.SetParameters({.minGroups = 2, .maxGroups = 3});
  ASSERT_EQ(engine_.Estimate(nullptr, error_), 0);
  for (const CRow& row : table) {
    CRecordingWindow window;
    engine_.SetParameters({.minGroups = row.min, .maxGroups = 3, .linkage = row.linkage});
    EXPECT_EQ(engine_.Estimate(&window, error_), E_FAIL);
    EXPECT_EQ(error_, row.message);
    // Refused before the window is shown; it is still hidden last.
    ASSERT_EQ(window.Calls().size(), 1u);
    EXPECT_EQ(window.Calls()[0].kind, CRecordingWindow::ECall::kHideProgress);
    EXPECT_FALSE(engine_.HoldsSolution(2));  // the earlier results are gone
  }
}

// The fixture's merges by hand, ids N + i for the cluster of step i:
//  complete: a-b at 2 (5), c-d at 4 (6), ab-cd at 9 (7), then e at 14
//            (the largest member distance, a-e);
//  single:   a-b 2, ab-c 3, abc-d 4, abcd-e 5;
//  average:  a-b 2 (mean 1), ab-c 4 (tied with c-d, first in scan order;
//            mean 7/3), d-e 5 (mean 11.5), abc-de at 11.5 - 7/3.
TEST_F(HierarchicalEngineImplTest, MergeSequenceOfEachLinkage) {
  struct CRow {
    int32_t linkage;
    std::vector<CMergeStep> steps;
  };
  // Each step is the two cluster ids, smaller first, then distance and size. With five cases step
  // 0 makes cluster 5, so in the single linkage row {2, 5, 3, 3} joins case c to a-b at distance
  // 3, giving three cases.
  const std::vector<CRow> table = {
      {orvane::LM_COMPLETE, {{0, 1, 2, 2}, {2, 3, 4, 2}, {5, 6, 9, 4}, {4, 7, 14, 5}}},
      {orvane::LM_SINGLE, {{0, 1, 2, 2}, {2, 5, 3, 3}, {3, 6, 4, 4}, {4, 7, 5, 5}}},
      {orvane::LM_AVERAGE, {{0, 1, 2, 2}, {2, 5, 4, 3}, {3, 4, 5, 2}, {6, 7, 11.5 - 7.0 / 3, 5}}},
  };
  for (const CRow& row : table) {
    SCOPED_TRACE(row.linkage);
    // Only the minimum's cut is estimated; the sequence still reaches one cluster.
    engine_.SetParameters({.minGroups = 4, .maxGroups = 4, .linkage = row.linkage});
    ASSERT_EQ(engine_.Estimate(nullptr, error_), 0);
    // Goes back to the default linkage, which is single: a sequence computed from the current
    // parameters instead of the estimation's would fail the complete and average rows.
    engine_.SetParameters({.minGroups = 4, .maxGroups = 4});  // not the estimation's
    const std::vector<CMergeStep> steps = engine_.MergeSequence();
    ASSERT_EQ(steps.size(), row.steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].first, row.steps[i].first) << i;
      EXPECT_EQ(steps[i].second, row.steps[i].second) << i;
      EXPECT_NEAR(steps[i].distance, row.steps[i].distance, 1e-12) << i;
      EXPECT_EQ(steps[i].size, row.steps[i].size) << i;
    }
  }
}

TEST_F(HierarchicalEngineImplTest, MergeSequenceNeedsAnEstimationThatTookTheCases) {
  const auto expectRefused = [this](const std::wstring& message) {
    try {
      engine_.MergeSequence();
      ADD_FAILURE() << "no failure";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), message);
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  };
  const std::wstring none = L"There is no merge sequence: no estimation has taken the cases yet.";
  expectRefused(none);
  // Cancelled after the first solution: the sequence is that of all its cases.
  engine_.SetParameters({.minGroups = 2, .maxGroups = 3});
  window_.CancelAtPoll(1);
  ASSERT_EQ(engine_.Estimate(&window_, error_), 1);
  engine_.AddCase(106, Values({1.0, 1.0}));  // after the estimation: not part of it
  // Five cases need four merges; with the case added afterwards there would be five.
  EXPECT_EQ(engine_.MergeSequence().size(), 4u);
  // The minimum is left at its default, which the estimation refuses. The sequence of the
  // cancelled run must be gone after that, not served again.
  engine_.SetParameters({.maxGroups = 3});
  ASSERT_EQ(engine_.Estimate(nullptr, error_), E_FAIL);
  expectRefused(none);

  // A case with no finite distance to any other cannot arise: the engine
  // refuses a value that is not finite when the case is added.
  CHierarchicalEngineImpl engine;
  try {
    engine.AddCase(1, Values({static_cast<double>(NAN)}));
    ADD_FAILURE() << "no failure";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
  }
  EXPECT_EQ(engine.CaseStore().NumCases(), 0);
}

TEST(HierarchicalEngineImplSmallTest, MergeSequenceOfNoCaseOrOneIsEmpty) {
  CHierarchicalEngineImpl engine;
  std::wstring error;
  engine.SetParameters({.minGroups = 1, .maxGroups = 1, .linkage = orvane::LM_COMPLETE});
  // The case is added at the end of the body, so the first pass estimates with no case and the
  // second with one. Neither has a pair to merge, and asking for the sequence is still no error.
  for (int32_t cases = 0; cases < 2; ++cases) {
    ASSERT_EQ(engine.Estimate(nullptr, error), 0);
    EXPECT_TRUE(engine.MergeSequence().empty());
    engine.AddCase(1, Values({2.0, 5.0}));
  }
}

TEST(HierarchicalEngineImplNoCasesTest, EveryNumberOfGroupsIsSkipped) {
  CHierarchicalEngineImpl engine;
  CFixedClock clock;
  engine.SetClock(&clock);
  engine.SetParameters({.minGroups = 1, .maxGroups = 2, .linkage = orvane::LM_AVERAGE});
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0);
  EXPECT_EQ(window.Pieces(),
            (std::vector<std::wstring>{
                Header(1, 2, L"\nUsing average linkage.\n\n"),
                L"\nSolution for 1 groups could not be estimated because there are more groups than cases.",
                L"\nSolution for 2 groups could not be estimated because there are more groups than cases.",
                L""}));
  EXPECT_FALSE(engine.HoldsSolution(1));
}

TEST(HierarchicalEngineImplNoLabelsTest, TheReportNeedsLabelsTheResultsDoNot) {
  CHierarchicalEngineImpl engine;
  engine.AddCase(1, Values({0.0}));
  engine.AddCase(2, Values({1.0}));
  engine.SetParameters({.minGroups = 1, .maxGroups = 2});
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0);
  EXPECT_TRUE(engine.HoldsSolution(2));

  CRecordingWindow window;
  // The failure comes while the report for 1 group is written. That solution was stored before its
  // report and stays; the one for 2 groups, held after the first estimation, was cleared and never
  // reached again.
  EXPECT_EQ(engine.Estimate(&window, error), E_FAIL);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(window.Pieces().size(), 2u);  // the header and the heading for 1 group
  EXPECT_EQ(window.Count(ECall::kPumpUntilClose), 0);
  EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
  EXPECT_TRUE(engine.HoldsSolution(1));
  EXPECT_FALSE(engine.HoldsSolution(2));
}

// Polls inside the agglomeration (every step with an interval of 0): a run
// that is not cancelled reports exactly what it reports without them, and a
// cancel at the first of them ends the estimation inside the agglomeration,
// with no solution stored for the number of groups in progress and the merge
// sequence still that of all the cases. Each linkage polls in its own loops
// (the spanning tree, the distance matrix and the merges, the merges).
TEST(HierarchicalEngineImplPollTest, TheAgglomerationPollsForACancel) {
  for (int32_t linkage : {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD}) {
    SCOPED_TRACE(linkage);
    CFixedClock clock;
    // Returns the engine so that its results can be read after the run; the clock is declared
    // outside because the engine keeps being used after the lambda ends.
    const auto run = [&](double interval, int cancelAt, CRecordingWindow& window) {
      auto engine = std::make_unique<CHierarchicalEngineImpl>();
      engine->SetClock(&clock);
      engine->SetCancelPollInterval(interval);
      engine->SetVariableLabels({L"x", L"y"});
      // The two remainders repeat together only after 55 cases, so the 40 points are all
      // different, for example (7, 1.5) for i = 1. They lie on a grid, which gives many equal
      // distances.
      for (int32_t i = 0; i < 40; ++i) engine->AddCase(i + 1, Values({(i * 7) % 11 * 1.0, (i * 3) % 5 * 0.5}));
      engine->SetParameters({.minGroups = 2, .maxGroups = 4, .linkage = linkage});
      if (cancelAt > 0) window.CancelAtPoll(cancelAt);
      std::wstring error;
      EXPECT_EQ(engine->Estimate(&window, error), cancelAt > 0 ? 1 : 0) << error;
      return engine;
    };
    CRecordingWindow quiet, polled, canceled;
    // The huge interval keeps the agglomeration from polling, which leaves the polls between
    // heading and report as the baseline.
    const auto plain = run(1e9, 0, quiet);
    run(0.0, 0, polled);
    EXPECT_EQ(polled.Pieces(), quiet.Pieces());
    EXPECT_GT(polled.Polls(), quiet.Polls() + 10);

    const auto stopped = run(0.0, 1, canceled);
    EXPECT_EQ(canceled.Report(), Header(2, 4, LinkageText(linkage)->headerLine) +
                                     L"\n\nSolution for 2 Groups\n*Canceled by user");
    EXPECT_EQ(canceled.Polls(), 1);
    EXPECT_EQ(canceled.Count(ECall::kPumpUntilClose), 0);
    EXPECT_FALSE(stopped->HoldsSolution(2));
    const std::vector<CMergeStep> all = plain->MergeSequence(), again = stopped->MergeSequence();
    ASSERT_EQ(again.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(again[i].first, all[i].first);
      EXPECT_EQ(again[i].second, all[i].second);
      // Compared exactly, without a tolerance: the cancelled engine must give the same sequence to
      // the bit.
      EXPECT_EQ(again[i].distance, all[i].distance);
    }
  }
}

}  // namespace
