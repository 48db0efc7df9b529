#include "kmeans/iteration.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "tests/kmeans/test_data.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;

struct CRun {
  CRecordingWindow window;
  int64_t counter = 0;
  CIterationOutcome outcome;

  void Go(TVector<CCase> cases, TVector<CCase> centres, double D, int32_t maxPasses,
          int64_t counterStart = 0, double total = 100.0) {
    counter = counterStart;
    CProgress host(&window);
    CIterationProgress progress;
    progress.window = &host;
    progress.numGroups = centres.Size();
    progress.replication = 3;
    progress.counter = &counter;
    progress.total = total;
    outcome = RunIterations(Rows(cases), centres, D, maxPasses, &progress);
  }
};

// Two groups on a line: {0, 2} and {10, 12}, started at 0 and 10. The first
// pass moves every case and gives means 1 and 11; the second moves none and
// converges.
TEST(RunIterations, FirstPassMovesEveryCaseThenConverges) {
  CRun run;
  run.Go(Cases({{0}, {2}, {10}, {12}}), Points({{0}, {10}}), 0.0, 10);
  EXPECT_EQ(run.window.StatusLines(),
            (std::vector<std::wstring>{
                L"2 Groups, Replication 3, Iteration 1: 4 cases classified, 4 moved",
                L"2 Groups, Replication 3, Iteration 2: 4 cases classified, 0 moved"}));
  EXPECT_EQ(run.window.Polls(), 1);  // after the first pass only
  EXPECT_EQ(run.outcome.passes, 2);
  EXPECT_EQ(run.outcome.endPass, 1);
  EXPECT_EQ(run.counter, 1);
  EXPECT_EQ(FirstValues(run.outcome.means), (std::vector<double>{1, 11}));
  EXPECT_EQ(ToStd(run.outcome.counts), (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(run.outcome.outliers, 0);
  EXPECT_EQ(run.outcome.threshold, DBL_MAX);
  EXPECT_FALSE(run.outcome.cancelled);
}

TEST(RunIterations, CentresAtTheMeansConvergeInOnePassWithoutAPoll) {
  CRun run;
  run.Go(Cases({{0}, {2}, {10}, {12}}), Points({{1}, {11}}), 0.0, 10);
  EXPECT_EQ(run.outcome.passes, 1);
  EXPECT_EQ(run.window.StatusLines().size(), 1u);
  EXPECT_EQ(run.window.Polls(), 0);
  EXPECT_EQ(run.counter, 0);
}

TEST(RunIterations, UsingUpThePassesReportsTheMaximumAndPollsAfterEachPass) {
  CRun run;
  run.Go(Cases({{0}, {2}, {10}, {12}}), Points({{0}, {10}}), 0.0, 1);
  EXPECT_EQ(run.outcome.passes, 1);
  EXPECT_EQ(run.outcome.endPass, 1);
  EXPECT_EQ(run.window.Polls(), 1);
  EXPECT_EQ(run.counter, 1);
}

// A case at 5 is as far from group 0 (at 0) as from group 2 (at 10): it goes
// to group 0. Groups 1 and 2 stay empty and get the zero mean, not their
// previous centres; the next pass measures against those zero points.
TEST(RunIterations, TiesGoToTheLowestGroupAndEmptyGroupsGetTheZeroMean) {
  CRun run;
  run.Go(Cases({{5}}), Points({{0}, {20}, {10}}), 0.0, 10);
  EXPECT_EQ(ToStd(run.outcome.counts), (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(FirstValues(run.outcome.means), (std::vector<double>{5, 0, 0}));
  EXPECT_EQ(run.outcome.passes, 2);
}

// One group, cases -3, 3, 1, -1 started at 1. Pass 1: squared distances 16, 4,
// 0, 4 (mean square 6, no outliers in a first pass), mean 0. Pass 2 from 0:
// squared distances 9, 9, 1, 1 against D x 6; the mean stays 0 and the run
// converges with mean square 5.
TEST(RunIterations, OutlierThresholdIsStrictAndOnlyOnFromOne) {
  struct {
    double D;
    int32_t outliers;
    int32_t count;
    double threshold;
  } const rows[] = {
      {0.5, 0, 4, DBL_MAX},     // off below 1
      {1.5, 0, 4, 1.5 * 5.0},   // 9 is not above 1.5 x 6
      {1.4, 2, 2, 1.4 * 5.0},   // 9 is above 1.4 x 6
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.D);
    CRun run;
    run.Go(Cases({{-3}, {3}, {1}, {-1}}), Points({{1}}), row.D, 10);
    EXPECT_EQ(run.outcome.outliers, row.outliers);
    EXPECT_EQ(ToStd(run.outcome.counts), (std::vector<int32_t>{row.count}));
    EXPECT_EQ(run.outcome.threshold, row.threshold);
    EXPECT_EQ(run.outcome.passes, 2);
    const std::vector<std::wstring> lines = run.window.StatusLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"1 Groups, Replication 3, Iteration 1: 4 cases classified, 4 moved");
    EXPECT_EQ(lines[1], FormatText(L"1 Groups, Replication 3, Iteration 2: %d cases classified, 0 moved",
                                   4 - row.outliers));
  }
}

TEST(RunIterations, CancelStopsAfterThePollWithTheFractionReached) {
  CRun run;
  run.window.CancelAtPoll(1);
  run.Go(Cases({{0}, {2}, {10}, {12}}), Points({{0}, {10}}), 0.0, 10, 5, 20.0);
  EXPECT_TRUE(run.outcome.cancelled);
  EXPECT_EQ(run.outcome.passes, 1);
  EXPECT_EQ(run.counter, 5);  // not advanced for the cancelled pass
  const auto& calls = run.window.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, ECall::kSetStatusMessage);
  EXPECT_EQ(calls[1].kind, ECall::kPumpCheckIsCanceled);
  EXPECT_EQ(calls[2].kind, ECall::kAddMessage);
  EXPECT_EQ(calls[2].text, L"\n*Canceled by user");
  EXPECT_EQ(calls[2].progress, 0.25);
  // The means of the cancelled pass are the outcome.
  EXPECT_EQ(FirstValues(run.outcome.means), (std::vector<double>{1, 11}));
}

TEST(RunIterations, NoPassBelowOneStillFillsTheCounts) {
  CRun run;
  run.Go(Cases({{0}, {2}}), Points({{0}, {10}}), 0.0, 0);
  EXPECT_EQ(ToStd(run.outcome.counts), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(FirstValues(run.outcome.means), (std::vector<double>{0, 10}));
  EXPECT_TRUE(run.window.Calls().empty());
}

TEST(RunIterations, WithoutAWindowNothingIsPolled) {
  TVector<CCase> cases = Cases({{0}, {2}, {10}, {12}});
  TVector<CCase> centres = Points({{0}, {10}});
  const CIterationOutcome outcome = RunIterations(Rows(cases), centres, 0.0, 10, nullptr);
  EXPECT_EQ(outcome.passes, 2);
  EXPECT_EQ(FirstValues(centres), (std::vector<double>{1, 11}));
}

}  // namespace
