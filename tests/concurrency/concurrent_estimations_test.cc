// Hosts may run estimations of several engine objects at once (COM objects in
// two apartments, Python threads without the interpreter lock). The engine
// library holds no shared mutable state, so each run must give what it gives
// alone; `make test` also runs this program under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/engine_runs.h"
#include "tests/support/recording_window.h"

namespace {

// Reads the system's local time as the engines' own clock does, then answers
// a fixed time, so that reports stay comparable between runs.
class CSystemReadingClock : public CFixedClock {
 public:
  CLocalTime LocalNow() const override {
    const CLocalTime now = SystemClock().LocalNow();
    EXPECT_GE(now.year, 1970);
    return CFixedClock::LocalNow();
  }
};

TEST(ConcurrentEstimationsTest, EachRunMatchesItsSequentialRun) {
  constexpr int kRunsPerEngine = 4;
  const EEngineKind kinds[] = {EEngineKind::kKMeans, EEngineKind::kHierarchical, EEngineKind::kEnsemble};
  struct CJob {
    EEngineKind kind;
    std::vector<std::vector<double>> rows;
    CEngineOutcome sequential;
    CEngineOutcome concurrent;
  };
  std::vector<CJob> jobs;
  const CSystemReadingClock clock;
  for (EEngineKind kind : kinds)
    for (int r = 0; r < kRunsPerEngine; ++r) {
      CJob job{kind, SampleRows(30 + 5 * r, 2 + r % 3, static_cast<uint32_t>(100 + r)), {}, {}};
      job.sequential = RunEngine(job.kind, job.rows, &clock);
      ASSERT_EQ(job.sequential.status, 0) << job.sequential.errorText;
      jobs.push_back(std::move(job));
    }

  std::vector<std::thread> threads;
  for (CJob& job : jobs)
    threads.emplace_back([&job, &clock] { job.concurrent = RunEngine(job.kind, job.rows, &clock); });
  for (std::thread& t : threads) t.join();

  for (const CJob& job : jobs) {
    EXPECT_EQ(job.concurrent.report, job.sequential.report) << static_cast<int>(job.kind);
    EXPECT_EQ(job.concurrent.statusLines, job.sequential.statusLines);
    EXPECT_EQ(job.concurrent.solutions, job.sequential.solutions);
    EXPECT_EQ(job.concurrent.status, job.sequential.status);
  }
}

}  // namespace
