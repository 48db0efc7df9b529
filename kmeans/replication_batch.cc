#include "kmeans/replication_batch.h"

#include <atomic>

void RunReplicationBatch(const CCaseMatrix& data, std::vector<CReplicationRun>& runs,
                         int32_t count, double outlierDistance, int32_t maxPasses,
                         std::vector<CMatrixScratch>& scratches, CThreadPool& pool,
                         std::vector<std::vector<int32_t>>* memberships) {
  const int32_t parts = count < pool.Threads() ? count : pool.Threads();
  if (static_cast<int32_t>(scratches.size()) < parts) scratches.resize(static_cast<size_t>(parts));
  if (memberships != nullptr && static_cast<int32_t>(memberships->size()) < count)
    memberships->resize(static_cast<size_t>(count));
  // Each part takes the next run not yet taken, so a slow thread holds up
  // only the runs it has started.
  std::atomic<int32_t> next{0};
  pool.Run(parts, [&](int32_t part) {
    CMatrixScratch& scratch = scratches[static_cast<size_t>(part)];
    for (int32_t r = next.fetch_add(1); r < count; r = next.fetch_add(1)) {
      CReplicationRun& run = runs[static_cast<size_t>(r)];
      run.log = CPassLog();
      CompleteStartOnMatrix(data, run.drawn, run.start);
      run.drawn.method = EStartMethod::kNone;
      TVector<CCase> centres = run.start;
      run.outcome = RunHostedIterationsOnMatrix(data, centres, outlierDistance, maxPasses,
                                                &run.log, scratch, nullptr);
      if (memberships != nullptr) {
        std::vector<int32_t>& out = (*memberships)[static_cast<size_t>(r)];
        out.resize(static_cast<size_t>(data.NumCases()));
        MembershipsOnMatrix(data, run.outcome.means, run.outcome.threshold, scratch, nullptr,
                            out.data());
      }
    }
  });
}
