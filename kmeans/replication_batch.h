#pragma once
// The replications of one number of groups computed at once: every run from
// its drawn start on one thread of the pool, without a host, what it would
// have told the host kept in a log for the calling thread to replay. Each run
// is the calling thread's run bit for bit: one thread sums it in case order.
#include <cstdint>
#include <vector>

#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "kmeans/iteration.h"
#include "kmeans/matrix_pass.h"
#include "kmeans/matrix_starts.h"
#include "model/case.h"
#include "model/case_matrix.h"

// One replication of a batch: its start, and what the run gave.
struct CReplicationRun {
  CDrawnStart drawn;      // the start's draws; completed into start by the batch
  TVector<CCase> start;   // the centres of the start; kept as completed
  IterationOutcome outcome;
  CPassLog log;           // the host calls of the run, never cancelled
};

// Completes each run's drawn start into its start (on the run's thread,
// before its iterations; drawn.method becomes kNone), then runs
// runs[0..count-1] from their starts over data, outlierDistance and
// maxPasses as RunIterationsOnMatrix, concurrently on pool, each run on one
// thread with a scratch of its own (scratches grows to at most pool.Threads()
// entries). With memberships given, (*memberships)[r] becomes run r's
// memberships as MembershipsOnMatrix gives them for its final means and
// threshold. Nothing depends on the number of threads.
void RunReplicationBatch(const CCaseMatrix& data, std::vector<CReplicationRun>& runs,
                         int32_t count, double outlierDistance, int32_t maxPasses,
                         std::vector<CMatrixScratch>& scratches, CThreadPool& pool,
                         std::vector<std::vector<int32_t>>* memberships);
