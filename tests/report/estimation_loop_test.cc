#include "report/estimation_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/recording_window.h"

namespace {

// Runs the loop over min..max with numCases cases, writing each step as a
// letter and its k: E enter, K skip, S solve, R report. skipGoesOn and
// failAt (the k whose solve answers false, 0 for none) script the steps.
std::string Trace(CProgress& progress, int32_t min, int32_t max, int32_t numCases, bool skipGoesOn,
                  int32_t failAt, ECancelPoll poll = ECancelPoll::kAfterSolve) {
  CFixedClock clock;
  std::string trace;
  const auto mark = [&](char step, int32_t k) {
    trace += step;
    trace += std::to_string(k);
  };
  ForEachNumberOfGroups(
      progress, clock, min, max, numCases, [&](int32_t k) { mark('E', k); },
      [&](int32_t k) {
        mark('K', k);
        return skipGoesOn;
      },
      [&](int32_t k) {
        mark('S', k);
        return k != failAt;
      },
      [] { return 0.5; },
      [&](int32_t k, int64_t start) {
        EXPECT_EQ(start, clock.NowSeconds());
        mark('R', k);
      },
      poll);
  return trace;
}

}  // namespace

TEST(EstimationLoopTest, StepsRunInOrderAndEachWayOfStoppingEndsTheLoop) {
  struct CLoopCase {
    const char* name;
    int32_t min, max, numCases;
    bool skipGoesOn;
    int32_t failAt;
    int cancelAtPoll;
    std::string trace;
  } cases[] = {
      {"every k solved", 2, 4, 10, true, 0, 0, "E2S2R2E3S3R3E4S4R4"},
      {"k above the cases skipped", 2, 5, 3, true, 0, 0, "E2S2R2E3S3R3E4K4E5K5"},
      {"a skip that stops", 2, 5, 3, false, 0, 0, "E2S2R2E3S3R3E4K4"},
      {"a solve that stops", 2, 4, 10, true, 3, 0, "E2S2R2E3S3"},
      {"a cancel at the second poll", 2, 4, 10, true, 0, 2, "E2S2R2E3S3"},
      {"an empty range", 3, 2, 10, true, 0, 0, ""},
      {"the largest number of groups", 2147483646, 2147483647, 1, true, 0, 0,
       "E2147483646K2147483646E2147483647K2147483647"},
  };
  for (const CLoopCase& c : cases) {
    CRecordingWindow window;
    window.CancelAtPoll(c.cancelAtPoll);
    CProgress progress(&window);
    EXPECT_EQ(Trace(progress, c.min, c.max, c.numCases, c.skipGoesOn, c.failAt), c.trace) << c.name;
    EXPECT_EQ(progress.Canceled(), c.cancelAtPoll != 0) << c.name;
  }
  // Without a window no poll can cancel.
  CProgress quiet(nullptr);
  EXPECT_EQ(Trace(quiet, 1, 2, 5, true, 0), "E1S1R1E2S2R2");
}

// An engine that polls inside solve gets no poll from the loop: a window that
// would cancel at its first poll is never asked, and a solve that answers
// false still ends the loop.
TEST(EstimationLoopTest, PollsInsideSolveLeaveTheLoopWithoutPolls) {
  for (int32_t failAt : {0, 3}) {
    CRecordingWindow window;
    window.CancelAtPoll(1);
    CProgress progress(&window);
    EXPECT_EQ(Trace(progress, 2, 4, 10, true, failAt, ECancelPoll::kInsideSolve),
              failAt == 0 ? "E2S2R2E3S3R3E4S4R4" : "E2S2R2E3S3");
    EXPECT_FALSE(progress.Canceled());
    for (const auto& call : window.Calls())
      EXPECT_NE(call.kind, CRecordingWindow::ECall::kPumpCheckIsCanceled);
  }
}
