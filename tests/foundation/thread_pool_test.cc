#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "foundation/thread_pool.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "ensemble/ensemble_engine_impl.h"
#include "kmeans/kmeans_engine_impl.h"

namespace {

// Every part runs exactly once, for pools smaller and larger than the number
// of parts, over several jobs on the same pool.
TEST(ThreadPoolTest, RunsEveryPartOnceOnEveryJob) {
  for (int32_t threads : {1, 2, 3, 8}) {
    CThreadPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    for (int32_t parts : {0, 1, 2, 7, 100}) {
      std::vector<std::atomic<int32_t>> hits(static_cast<size_t>(parts));
      for (auto& h : hits) h = 0;
      pool.Run(parts, [&](int32_t p) { ++hits[static_cast<size_t>(p)]; });
      for (int32_t p = 0; p < parts; ++p)
        EXPECT_EQ(hits[static_cast<size_t>(p)], 1) << threads << " threads, part " << p;
    }
  }
}

TEST(ThreadPoolTest, OneThreadRunsInOrderOnTheCaller) {
  CThreadPool pool(1);
  std::vector<int32_t> seen;
  pool.Run(5, [&](int32_t p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// A failing part surfaces on the caller after the job, and the pool stays usable.
TEST(ThreadPoolTest, FailureIsRaisedOnTheCaller) {
  CThreadPool pool(4);
  EXPECT_THROW(pool.Run(64,
                        [](int32_t p) {
                          if (p == 13) throw std::runtime_error("part 13");
                        }),
               std::runtime_error);
  std::atomic<int32_t> count{0};
  pool.Run(64, [&](int32_t) { ++count; });
  EXPECT_EQ(count, 64);
}

// A background job runs every part once while the calling thread runs
// blocking jobs on the same pool; Wait takes what no worker took.
TEST(ThreadPoolTest, BackgroundJobRunsBesideBlockingJobs) {
  for (int32_t threads : {1, 2, 8}) {
    CThreadPool pool(threads);
    for (int32_t parts : {0, 1, 5, 64}) {
      std::vector<std::atomic<int32_t>> hits(static_cast<size_t>(parts));
      for (auto& h : hits) h = 0;
      CPoolJob job;
      job.Start(pool, parts, [&](int32_t p) { ++hits[static_cast<size_t>(p)]; });
      EXPECT_EQ(job.Pending(), parts > 0);
      std::atomic<int32_t> blocking{0};
      for (int32_t round = 0; round < 3; ++round) pool.Run(16, [&](int32_t) { ++blocking; });
      EXPECT_EQ(blocking, 48);
      job.Wait();
      EXPECT_FALSE(job.Pending());
      for (int32_t p = 0; p < parts; ++p)
        EXPECT_EQ(hits[static_cast<size_t>(p)], 1) << threads << " threads, part " << p;
    }
  }
}

// On one thread a background job runs in Wait, in order, on the caller.
TEST(ThreadPoolTest, OneThreadRunsABackgroundJobInOrderInWait) {
  CThreadPool pool(1);
  std::vector<int32_t> seen;
  CPoolJob job;
  job.Start(pool, 4, [&](int32_t p) { seen.push_back(p); });
  EXPECT_TRUE(seen.empty());
  job.Wait();
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3}));
}

// A background job's failure surfaces in Wait; an abandoned job starts no
// further part and drops its failure; the pool stays usable after both.
TEST(ThreadPoolTest, BackgroundFailureAndAbandon) {
  for (int32_t threads : {1, 4}) {
    CThreadPool pool(threads);
    CPoolJob failing;
    failing.Start(pool, 64, [](int32_t p) {
      if (p == 13) throw std::runtime_error("part 13");
    });
    EXPECT_THROW(failing.Wait(), std::runtime_error);

    std::atomic<int32_t> started{0};
    {
      CPoolJob abandoned;
      abandoned.Start(pool, 1000, [&](int32_t p) {
        ++started;
        if (p == 0) throw std::runtime_error("dropped");
      });
      abandoned.Abandon();
      EXPECT_FALSE(abandoned.Pending());
    }
    EXPECT_LE(started, 1000);
    if (threads == 1) {
      EXPECT_EQ(started, 0);
    }
    std::atomic<int32_t> count{0};
    pool.Run(64, [&](int32_t) { ++count; });
    EXPECT_EQ(count, 64);
  }
}

TEST(ThreadPoolTest, ThreadSettings) {
  EXPECT_EQ(ResolveThreadCount(3), 3);
  EXPECT_GE(ResolveThreadCount(0), 1);
  EXPECT_EQ(CThreadPool(0).Threads(), 1);

  const std::wstring message = L"The number of threads must be 0 (every core) or more; it is -2.";
  CKMeansEngineImpl kmeans;
  CHierarchicalEngineImpl hierarchical;
  CEnsembleEngineImpl ensemble;
  kmeans.SetThreadCount(4);
  hierarchical.SetThreadCount(4);
  ensemble.SetThreadCount(4);
  auto refused = [&](auto& engine) {
    try {
      engine.SetThreadCount(-2);
      ADD_FAILURE() << "no error raised";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), message);
      EXPECT_EQ(e.Code(), E_FAIL);
    }
    EXPECT_EQ(engine.ThreadCount(), 4);
  };
  refused(kmeans);
  refused(hierarchical);
  refused(ensemble);
}

}  // namespace
