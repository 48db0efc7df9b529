// The spinning team under many short jobs, and the agglomeration that drives
// it, one merge a job: each part writes only its own slots, so every result
// is known, and `make test` runs this program under ThreadSanitizer too,
// which checks the hand-overs between jobs (a part claimed by a member late,
// a job published while members still look at the last one).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/spin_team.h"
#include "foundation/thread_pool.h"
#include "hierarchical/agglomeration_cuts.h"
#include "hierarchical/linkage_method.h"
#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"

namespace {

// Many short jobs of 1 to 40 parts, more or fewer than the threads. With
// late, one member comes late: its worker is busy with an earlier job for the
// first 500 jobs, so the calling thread takes that member's shares until it
// joins in the middle of the run.
TEST(SpinTeamTest, EveryPartOfEveryJobRunsOnce) {
  for (const auto& [threads, late] : {std::pair{1, false}, {2, false}, {3, false}, {8, false}, {3, true}}) {
    CThreadPool pool(threads);
    // The busy job holds its worker until the calling thread has run 500 jobs
    // without that member (a team that waited for it would hang here until
    // the busy job gives up after 10 s).
    std::atomic<bool> released{false}, gaveUp{false};
    CPoolJob busy;
    if (late)
      busy.Start(pool, 1, [&](int32_t) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!released.load() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        gaveUp = !released.load();
      });
    CSpinTeam team(pool);
    std::mutex mutex;
    std::set<std::thread::id> ran;  // the threads that ran parts, when late
    EXPECT_EQ(team.Threads(), std::min(threads, ResolveThreadCount(0)));
    std::vector<int64_t> slots(40, 0), expected(40, 0);  // per part, the sum of its jobs
    // With late, the jobs go on (up to 10 s) until the late member has run a
    // part, so that some jobs are run with it and some without.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int32_t job = 0; job < 3000 || (late && std::ssize(ran) < team.Threads() &&
                                         std::chrono::steady_clock::now() < deadline); ++job) {
      const int32_t parts = 1 + job % 40;
      team.Run(parts, [&](int32_t p) {
        slots[static_cast<size_t>(p)] += job;
        if (late) {
          const std::lock_guard<std::mutex> lock(mutex);
          ran.insert(std::this_thread::get_id());
        }
      });
      for (int32_t p = 0; p < parts; ++p) expected[static_cast<size_t>(p)] += job;
      // The calling thread reads what every part wrote, between jobs.
      ASSERT_EQ(slots, expected) << threads << " threads, job " << job;
      if (job == 500) released = true;
    }
    busy.Wait();
    if (late) {
      EXPECT_FALSE(gaveUp);
      EXPECT_EQ(std::ssize(ran), team.Threads());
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
