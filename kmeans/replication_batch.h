#pragma once
// The replications of one number of groups computed at once: every run from
// its drawn start on one thread of the pool, without a host, what it would
// have told the host kept in a log for the calling thread to replay. Each run
// is the calling thread's run bit for bit: one thread sums it in case order.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "kmeans/iteration.h"
#include "kmeans/matrix_pass.h"
#include "kmeans/matrix_starts.h"
#include "kmeans/packed_memberships.h"
#include "model/case.h"
#include "model/case_matrix.h"

// What a run on the pool would have told its host, kept as it comes so that
// the calling thread can replay it while the run goes on. Safe to use from
// two threads: the run's and the calling thread.
class CRunLog : public IRunHost {
 public:
  // Empties the log for a new run. REQUIRES: no run or replay using it.
  void Reset();
  // Keeps the pass (the run's thread).
  void PassDone(int32_t pass, int32_t ncases, const CPassFigures& figures) override;
  // Keeps the poll; true, ending the run as cancelled, once abandoned.
  bool Cancelled(int32_t pass) override;
  // The run's iterations are over (or failed): Replay returns at the end.
  void End();
  // The run stops at its next poll; what it gives from there is of no use.
  void Abandon() { abandoned_ = true; }
  bool Abandoned() const { return abandoned_; }
  // Whether the calling thread may run the run itself: true for the first
  // of it and the run's worker to ask, false for the other.
  bool Claim() { return !claimed_.exchange(true); }
  // From here on each pass keeps the centres it starts from (those of
  // *centres when the pass is told), while they fit in the log's budget, up
  // to the pass that a replay has passed. REQUIRES: called on the run's
  // thread, centres outliving the run.
  void KeepStartsOfPasses(const TVector<CCase>* centres) { centres_ = centres; }
  // Moves the centres pass started from into centres; false when they were
  // not kept.
  bool TakeStartOfPass(int32_t pass, TVector<CCase>& centres);

  // Tells host what the run tells this log, call for call, as it comes,
  // until the run's iterations end or host cancels. Returns the pass at whose
  // poll host cancelled, or -1. REQUIRES: called from one thread.
  int32_t Replay(IRunHost& host);

 private:
  struct CEntry {
    int32_t ncases;
    CPassFigures figures;
    bool polled;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CEntry> entries_;  // guarded by mutex_
  bool ended_ = false;           // guarded by mutex_
  const TVector<CCase>* centres_ = nullptr;  // the run's thread's
  // starts_[pass]: the centres that pass started from, or empty; guarded by
  // mutex_, as is keptValues_, the number of values they hold.
  std::vector<TVector<CCase>> starts_;
  int64_t keptValues_ = 0;
  std::atomic<bool> abandoned_{false};
  std::atomic<bool> claimed_{false};
};

// One replication of a batch: its start, and what the run gave.
struct CReplicationRun {
  CDrawnStart drawn;      // the start's draws; completed into start by the batch
  TVector<CCase> start;   // the centres of the start; kept as completed
  CIterationOutcome outcome;  // complete once the log has ended
  std::unique_ptr<CRunLog> log = std::make_unique<CRunLog>();  // the host calls of the run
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
  // Frees the scratches given back; those still taken stay.
  void ReleaseFree();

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
  // for its final means and threshold, packed, and smallestGroup[r] the size
  // of its smallest group by them.
  std::vector<CPackedMemberships> memberships;
  std::vector<int32_t> smallestGroup;
  // agreements[p] is PackedAgreement of the p-th pair (j < l, j then l in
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
  // Tells every started run to stop at its next poll, and returns.
  void Stop();

  // Run r on the calling thread with host told of every pass and polled
  // after it (a cancel ends the run there, as its outcome says; its
  // memberships are then not measured), when no worker has taken it yet;
  // false, leaving it to its worker, otherwise. REQUIRES: StartRun(r) called.
  bool RunHere(int32_t r, IRunHost& host);
  // Returns once run r is done, raising its failure. REQUIRES: StartRun(r)
  // called, and its worker has taken it (RunHere answered false).
  void WaitRun(int32_t r);

 private:
  // Run r on the calling thread, its host calls to host.
  void RunOne(int32_t r, IRunHost& host);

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
