#pragma once
// The replications of one number of groups computed at once: every run from
// its drawn start on one thread of the pool, without a host, what it would
// have told the host kept in a log for the calling thread to replay. Each run
// is the calling thread's run bit for bit: one thread sums it in case order.
#include <cstdint>
#include <memory>
#include <mutex>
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

// Scratches for runs on several threads at once, one for each run in
// progress, kept from run to run (and batch to batch) so that passes do not
// allocate. Safe to use from any thread. A copy starts empty.
class CScratchShelf {
 public:
  CScratchShelf() = default;
  CScratchShelf(const CScratchShelf&) {}
  CScratchShelf& operator=(const CScratchShelf&) { return *this; }

  // A scratch no one else holds until it is given back.
  CMatrixScratch& Take();
  void GiveBack(CMatrixScratch& scratch);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<CMatrixScratch>> all_;  // guarded by mutex_
  std::vector<CMatrixScratch*> free_;                 // guarded by mutex_
};

// The runs of one number of groups, computed in the background on the pool,
// each handed over as soon as its start is drawn.
class CReplicationBatch {
 public:
  // The runs; runs[r] holds its drawn start when StartRun(r) is called.
  std::vector<CReplicationRun> runs;
  // memberships[r] is run r's memberships as MembershipsOnMatrix gives them
  // for its final means and threshold, and smallestGroup[r] the size of its
  // smallest group by them.
  std::vector<std::vector<int32_t>> memberships;
  std::vector<int32_t> smallestGroup;
  // agreements[p] is MembershipAgreement of the p-th pair (j < l, j then l in
  // order) of the batch's runs, j's memberships the rows; complete once every
  // one of the Begin's count runs has ended.
  std::vector<double> agreements;

  // Prepares a batch of up to count runs over data, outlierDistance and
  // maxPasses, to run with scratches from shelf on pool. REQUIRES: no run of
  // the batch pending; data, shelf and pool outlive its Wait or Abandon.
  void Begin(const CCaseMatrix& data, int32_t count, double outlierDistance, int32_t maxPasses,
             CScratchShelf& shelf, CThreadPool& pool);
  // Hands run r to the pool's workers and returns: the run completes its
  // drawn start into its start (drawn.method becomes kNone), runs its
  // iterations from there as RunIterationsOnMatrix with its host calls kept
  // in its log, computes its memberships, their smallest group and its
  // agreement with each run that ended before it, all on one thread with a
  // scratch from the shelf. Every pair is measured once, by the later of its
  // two runs; nothing depends on the number of threads or on which thread
  // runs what. REQUIRES: runs started in order 0, 1, ..., below count.
  void StartRun(int32_t r);
  // Returns once every started run is done, the calling thread running those
  // no worker took; raises the first failure of a run, in run order.
  void Wait();
  // Starts no further run and waits for the started ones; drops failures.
  void Abandon();

 private:
  void RunOne(int32_t r);

  const CCaseMatrix* data_ = nullptr;
  int32_t count_ = 0;
  double outlierDistance_ = 0.0;
  int32_t maxPasses_ = 0;
  CScratchShelf* shelf_ = nullptr;
  CThreadPool* pool_ = nullptr;
  std::mutex mutex_;
  std::vector<int32_t> ended_;  // the runs whose memberships are ready; guarded by mutex_
  std::vector<std::unique_ptr<CPoolJob>> jobs_;  // one per run, jobs_[r] for run r
  int32_t started_ = 0;
};
