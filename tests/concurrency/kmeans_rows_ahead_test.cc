// The k-means engine on several threads draws the next numbers of groups
// ahead and runs them in the background while the calling thread reports the
// current one. Every way an estimation can end early (a cancel at a poll, a
// start that fails in a middle number of groups) leaves runs in flight that
// must be dropped and joined before Estimate returns, and a window that
// starts an estimation (refused) or changes the thread setting meanwhile
// must not reach them; each must give what one thread gives.
// `make test` runs this program under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/start_strategy.h"
#include "tests/support/engine_runs.h"
#include "tests/support/recording_window.h"

namespace {

struct CEnding {
  int32_t start;
  int32_t cancelAtPoll;    // 0: never
  int32_t meansMissingAt;  // user means left out for this k (0: none)
  bool nestedEstimate;     // the window starts an estimation and changes the threads at every poll
  int32_t status;          // what the estimation answers
};

struct COutcome {
  int32_t status = 0;
  int32_t nestedStatus = 0;
  std::wstring error;
  std::wstring report;
  std::vector<std::wstring> statusLines;
  std::vector<std::vector<int32_t>> members;  // per k from 2 to 7, empty when none held
};

class CEndingWindow : public CRecordingWindow {
 public:
  CKMeansEngineImpl* engine = nullptr;
  bool nested = false;
  int32_t nestedStatus = 0;
  bool PumpCheckIsCanceled() override {
    if (nested) {
      std::wstring error;
      nestedStatus = engine->Estimate(nullptr, error);
      // Taken for the next estimation; this one keeps its pool.
      engine->SetThreadCount(engine->ThreadCount() == 1 ? 2 : 1);
    }
    return CRecordingWindow::PumpCheckIsCanceled();
  }
};

COutcome Estimate(const CEnding& e, const std::vector<std::vector<double>>& rows, int32_t threads) {
  const CFixedClock clock;
  CKMeansEngineImpl engine;
  engine.SetClock(&clock);
  engine.SetThreadCount(threads);
  engine.SetVariableLabels({L"a", L"b", L"c"});
  for (size_t i = 0; i < rows.size(); ++i) {
    TVector<double> values(3);
    for (int32_t v = 0; v < 3; ++v) values[v] = rows[i][static_cast<size_t>(v)];
    engine.AddCase(static_cast<int32_t>(i + 1), values);
  }
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 7,
                        .numReplications = 3,
                        .maxIterations = 20,
                        .minGroupSize = 1,
                        .startStrategy = e.start,
                        .randomSeed = 7,
                        .showSortedDeviations = true,
                        .tabulateAllSolutions = true});
  if (e.start == orvane::SS_USER_MEAN)
    for (int32_t k = 2; k <= 7; ++k) {
      if (k == e.meansMissingAt) continue;
      TVector<CCase> means(k);
      for (int32_t g = 0; g < k; ++g) {
        TVector<double> values(3);
        for (int32_t v = 0; v < 3; ++v) values[v] = rows[static_cast<size_t>(g * 13)][static_cast<size_t>(v)];
        means[g] = CCase(g, values);
      }
      engine.AddUserGroupMeans(k, means);
    }
  CEndingWindow window;
  window.engine = &engine;
  window.nested = e.nestedEstimate;
  window.CancelAtPoll(e.cancelAtPoll);
  COutcome outcome;
  outcome.status = engine.Estimate(&window, outcome.error);
  outcome.nestedStatus = window.nestedStatus;
  outcome.report = window.Report();
  outcome.statusLines = window.StatusLines();
  for (int32_t k = 2; k <= 7; ++k) {
    outcome.members.emplace_back();
    if (!engine.HoldsSolution(k)) continue;
    const TVector<int32_t> groups = engine.SolutionMemberships(k);
    for (int32_t i = 0; i < groups.Size(); ++i) outcome.members.back().push_back(groups[i]);
  }
  return outcome;
}

TEST(KMeansRowsAheadTest, EveryEarlyEndMatchesOneThread) {
  const std::vector<std::vector<double>> rows = SampleRows(150, 3, 5);
  const CEnding endings[] = {
      {orvane::SS_MIXED, 1, 0, false, 1},   // cancelled at the first poll
      {orvane::SS_MIXED, 9, 0, false, 1},   // cancelled while later rows run
      {orvane::SS_MIXED, 40, 0, false, 1},
      {orvane::SS_USER_MEAN, 0, 4, false, E_FAIL},  // fails at 4 groups, 5 to 7 drawn ahead
      {orvane::SS_MIXED, 0, 0, true, 0},            // estimations started from the window refused
  };
  for (const CEnding& e : endings) {
    const COutcome one = Estimate(e, rows, 1);
    const COutcome four = Estimate(e, rows, 4);
    const std::string what = "cancel at " + std::to_string(e.cancelAtPoll) + ", means missing at " +
                             std::to_string(e.meansMissingAt);
    EXPECT_EQ(one.status, e.status) << what;
    if (e.nestedEstimate) {
      EXPECT_EQ(one.nestedStatus, E_FAIL);
    }
    EXPECT_EQ(four.status, one.status) << what;
    EXPECT_EQ(four.nestedStatus, one.nestedStatus) << what;
    EXPECT_EQ(four.error, one.error) << what;
    EXPECT_TRUE(four.report == one.report) << what;
    EXPECT_TRUE(four.statusLines == one.statusLines) << what;
    EXPECT_EQ(four.members, one.members) << what;
  }
}

}  // namespace
