/*
 * Runs k-means replications as one pool job each and compares their memberships pairwise as they
 * end. Begin sizes the shared arrays, StartRun queues RunOne, and Wait or Abandon must finish
 * before the next Begin. RunOne borrows a scratch, completes the start, iterates, assigns the
 * cases, then scores itself against the runs that ended earlier. Runs write to separate slots, so
 * only the scratch shelf and the list of ended runs take a lock here.
 */
#include "kmeans/replication_batch.h"

#include <algorithm>
#include <utility>

#include "kmeans/membership_agreement.h"
#include "model/group_sizes.h"

CMatrixScratch& CScratchShelf::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) {
    // all_ owns the scratches through pointers, so references handed out stay valid when it grows.
    all_.push_back(std::make_unique<CMatrixScratch>());
    return *all_.back();
  }
  CMatrixScratch* scratch = free_.back();
  free_.pop_back();
  return *scratch;
}

void CScratchShelf::GiveBack(CMatrixScratch& scratch) {
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(&scratch);
}

void CReplicationBatch::Begin(const CCaseMatrix& data, int32_t count, double outlierDistance,
                              int32_t maxPasses, CScratchShelf& shelf, CThreadPool& pool) {
  data_ = &data;
  count_ = count;
  outlierDistance_ = outlierDistance;
  maxPasses_ = maxPasses;
  shelf_ = &shelf;
  pool_ = &pool;
  // Sized before any job starts, because running jobs hold references into these arrays; a smaller
  // batch keeps the surplus entries.
  if (static_cast<int32_t>(runs.size()) < count) runs.resize(static_cast<size_t>(count));
  if (static_cast<int32_t>(memberships.size()) < count) {
    memberships.resize(static_cast<size_t>(count));
    smallestGroup.resize(static_cast<size_t>(count));
  }
  agreements.assign(static_cast<size_t>(count) * (count - 1) / 2, 0.0);
  ended_.clear();
  while (static_cast<int32_t>(jobs_.size()) < count) jobs_.push_back(std::make_unique<CPoolJob>());
  started_ = 0;
}

void CReplicationBatch::StartRun(int32_t r) {
  // One job per run, so that a run starts as soon as it is drawn and a
  // worker between two runs can help the calling thread's own jobs first.
  jobs_[static_cast<size_t>(r)]->Start(*pool_, 1, [this, r](int32_t) { RunOne(r); });
  started_ = r + 1;
}

void CReplicationBatch::Wait() {
  for (int32_t r = 0; r < started_; ++r) jobs_[static_cast<size_t>(r)]->Wait();
}

void CReplicationBatch::Abandon() {
  for (int32_t r = 0; r < started_; ++r) jobs_[static_cast<size_t>(r)]->Abandon();
}

void CReplicationBatch::RunOne(int32_t r) {
  const CCaseMatrix& data = *data_;
  // The destructor returns the scratch to the shelf even when a later step throws.
  struct CHeld {
    CScratchShelf& shelf;
    CMatrixScratch& scratch;
    ~CHeld() { shelf.GiveBack(scratch); }
  } held{*shelf_, shelf_->Take()};
  CReplicationRun& run = runs[static_cast<size_t>(r)];
  run.log = CPassLog();
  // Deferred keys are drawn into the scratch's buffer, kept for the next start.
  std::swap(run.drawn.keys, held.scratch.startKeys);
  CompleteStartOnMatrix(data, run.drawn, run.start);
  std::swap(run.drawn.keys, held.scratch.startKeys);
  run.drawn.method = EStartMethod::kNone;
  TVector<CCase> centres = run.start;
  run.outcome = RunHostedIterationsOnMatrix(data, centres, outlierDistance_, maxPasses_, &run.log,
                                            held.scratch, nullptr);
  std::vector<int32_t>& out = memberships[static_cast<size_t>(r)];
  out.resize(static_cast<size_t>(data.NumCases()));
  MembershipsOnMatrix(data, run.outcome.means, run.outcome.threshold, held.scratch, nullptr,
                      out.data());
  const int32_t k = run.outcome.means.Size();
  std::vector<int32_t> sizes(static_cast<size_t>(k));
  CountGroupSizes(k, out.data(), data.NumCases(), sizes.data());
  smallestGroup[static_cast<size_t>(r)] = *std::min_element(sizes.begin(), sizes.end());

  // The pairs with the runs already ended; the later ones measure theirs.
  std::vector<int32_t> before;
  {
    // Reading and appending under one lock means that of two runs exactly one sees the other. r is
    // added only once its memberships are filled, since later runs read them without the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    before = ended_;
    ended_.push_back(r);
  }
  std::vector<int32_t> table(static_cast<size_t>(k + 1) * (k + 1));
  for (int32_t other : before) {
    const int32_t j = other < r ? other : r, l = other < r ? r : other;
    // Pairs are numbered row by row: with count_ 4, j = 1 and l = 3 give 1 * 6 / 2 + 1 = 4, after
    // pairs 0-1, 0-2, 0-3 and 1-2.
    const size_t pair = static_cast<size_t>(j) * (2 * count_ - j - 1) / 2 + (l - j - 1);
    agreements[pair] = MembershipAgreement(k, memberships[static_cast<size_t>(j)].data(),
                                           memberships[static_cast<size_t>(l)].data(),
                                           data.NumCases(), table.data());
  }
}
