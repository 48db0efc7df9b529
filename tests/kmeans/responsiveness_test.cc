// How soon a k-means estimation on several threads answers its host: the
// progress window hears from every replication as it runs (no silence while
// a number of groups is computed in the background), and a cancel ends the
// estimation within a second, the workers stopping between passes. Timed on
// data large enough that one number of groups takes seconds, so these run in
// the optimised build only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/random_generator.h"
#include "kmeans/kmeans_engine_impl.h"
#include "tests/support/recording_window.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

using CClock = std::chrono::steady_clock;

// Records when each window call came, and cancels at a scripted poll.
class CTimedWindow : public CRecordingWindow {
 public:
  std::vector<CClock::time_point> times;
  CClock::time_point cancelled{};

  void AddMessage(const std::wstring& piece, double progress) override {
    times.push_back(CClock::now());
    CRecordingWindow::AddMessage(piece, progress);
  }
  void SetStatusMessage(const std::wstring& message) override {
    times.push_back(CClock::now());
    CRecordingWindow::SetStatusMessage(message);
  }
  bool PumpCheckIsCanceled() override {
    times.push_back(CClock::now());
    const bool cancel = CRecordingWindow::PumpCheckIsCanceled();
    if (cancel) cancelled = CClock::now();
    return cancel;
  }
};

double Seconds(CClock::duration d) { return std::chrono::duration<double>(d).count(); }

// 200,000 cases of five variables on a grid of 100 values per variable: no
// group structure, so that the runs take many passes.
void FillEngine(CKMeansEngineImpl& engine) {
  const int32_t ncases = 200000, nvars = 5;
  CMTRandomGenerator generator;
  generator.Seed(5);
  engine.SetVariableLabels({L"a", L"b", L"c", L"d", L"e"});
  engine.ReserveCases(ncases, nvars);
  TVector<double> values(nvars);
  for (int32_t i = 0; i < ncases; ++i) {
    for (int32_t v = 0; v < nvars; ++v) values[v] = static_cast<double>(generator.NextBelow(100));
    engine.AddCase(i + 1, values);
  }
  engine.SetParameters({.minGroups = 8,
                        .maxGroups = 12,
                        .numReplications = 8,
                        .maxIterations = 1000,
                        .minGroupSize = 1,
                        .startStrategy = orvane::SS_RANDOM,
                        .randomSeed = 3});
  engine.SetThreadCount(4);
}

// One estimation cancelled at the 40th poll, timed as the window saw it.
struct CTimedRun {
  double longestGap = 0.0;  // between two window calls up to the cancel
  double stopping = 0.0;    // from the cancel to the end of Estimate
};

CTimedRun CancelledRun() {
  CKMeansEngineImpl engine;
  FillEngine(engine);
  CTimedWindow window;
  window.CancelAtPoll(40);
  std::wstring error;
  const CClock::time_point begin = CClock::now();
  EXPECT_EQ(engine.Estimate(&window, error), 1) << error;
  const CClock::time_point end = CClock::now();
  EXPECT_NE(window.cancelled, CClock::time_point{});

  CTimedRun run;
  CClock::time_point last = begin;
  for (const CClock::time_point t : window.times) {
    if (t > window.cancelled) break;
    run.longestGap = std::max(run.longestGap, Seconds(t - last));
    last = t;
  }
  run.stopping = Seconds(end - window.cancelled);
  return run;
}

TEST(KMeansResponsiveness, TheWindowHearsOfEveryPassAsTheRunsGoOn) {
  if (!kTimed) GTEST_SKIP() << "timed in the optimised build only";
  const double gap = CancelledRun().longestGap;
  EXPECT_LT(gap, 0.5) << "the window heard nothing for " << gap << " s";
}

TEST(KMeansResponsiveness, ACancelEndsTheEstimationWithinASecond) {
  if (!kTimed) GTEST_SKIP() << "timed in the optimised build only";
  const double stopping = CancelledRun().stopping;
  EXPECT_LT(stopping, 1.0) << "the cancel took " << stopping << " s to end the estimation";
}

}  // namespace
