// The spinning team under many short jobs, and the agglomeration that drives
// it, one merge a job: each part writes only its own slots, so every result
// is known, and `make test` runs this program under ThreadSanitizer too,
// which checks the hand-overs between jobs (a part claimed by a member late,
// a job published while members still look at the last one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/spin_team.h"
#include "foundation/thread_pool.h"
#include "hierarchical/agglomeration_cuts.h"
#include "hierarchical/linkage_method.h"
#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"

namespace {

TEST(SpinTeamTest, EveryPartOfEveryJobRunsOnce) {
  for (int32_t threads : {1, 2, 3, 8}) {
    CThreadPool pool(threads);
    CSpinTeam team(pool);
    EXPECT_EQ(team.Threads(), std::min(threads, ResolveThreadCount(0)));
    std::vector<int64_t> slots(40, 0), expected(40, 0);
    for (int32_t job = 0; job < 3000; ++job) {
      const int32_t parts = 1 + job % 40;
      team.Run(parts, [&](int32_t p) { slots[static_cast<size_t>(p)] += job; });
      for (int32_t p = 0; p < parts; ++p) expected[static_cast<size_t>(p)] += job;
      // The calling thread reads what every part wrote, between jobs.
      ASSERT_EQ(slots, expected) << threads << " threads, job " << job;
    }
  }
}

// Complete linkage on tied data on several threads: the merges of one thread.
TEST(SpinTeamTest, SharedMergesMatchOneThread) {
  std::vector<std::vector<double>> rows;
  for (int32_t i = 0; i < 2600; ++i)
    rows.push_back({static_cast<double>((i * 7) % 13), static_cast<double>((i * 3) % 5)});
  const TVector<CCase> cases = MakeCases(rows);
  CThreadPool one(1), four(4);
  const CAgglomerationCuts serial = AgglomerateCuts(Rows(cases), 2, 4, orvane::LM_COMPLETE, &one);
  const CAgglomerationCuts shared = AgglomerateCuts(Rows(cases), 2, 4, orvane::LM_COMPLETE, &four);
  ASSERT_EQ(serial.merges.size(), shared.merges.size());
  for (size_t m = 0; m < serial.merges.size(); ++m) {
    EXPECT_EQ(serial.merges[m].first, shared.merges[m].first) << m;
    EXPECT_EQ(serial.merges[m].second, shared.merges[m].second) << m;
    EXPECT_EQ(serial.merges[m].distance, shared.merges[m].distance) << m;
  }
}

}  // namespace
