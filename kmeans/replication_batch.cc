#include "kmeans/replication_batch.h"

#include <algorithm>
#include <utility>

#include "kmeans/replication_ranking.h"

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

void CScratchShelf::ReleaseFree() {
  std::lock_guard<std::mutex> lock(mutex_);
  all_.erase(std::remove_if(all_.begin(), all_.end(),
                            [&](const std::unique_ptr<CMatrixScratch>& held) {
                              return std::find(free_.begin(), free_.end(), held.get()) != free_.end();
                            }),
             all_.end());
  free_.clear();
}

namespace {

// The values of centres a log keeps at most: a cancel finds the centres of
// its pass there (else it runs the replication again from its start).
constexpr int64_t kKeptValuesPerLog = int64_t{1} << 17;

int64_t ValueCount(const TVector<CCase>& centres) {
  return centres.Size() == 0 ? 0 : int64_t{centres.Size()} * centres[0].NumVariables();
}

}  // namespace

void CRunLog::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  starts_.clear();
  keptValues_ = 0;
  centres_ = nullptr;
  ended_ = false;
  abandoned_ = false;
  claimed_ = false;
}

void CRunLog::PassDone(int32_t, int32_t ncases, const CPassFigures& figures) {
  // The centres are still those the pass started from: the driver adopts
  // the new means only after telling the host.
  TVector<CCase> start;
  const int64_t values = centres_ != nullptr ? ValueCount(*centres_) : 0;
  bool keep = false;
  if (centres_ != nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    keep = keptValues_ + values <= kKeptValuesPerLog;
  }
  if (keep) start = *centres_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({ncases, figures, false});
    if (keep) keptValues_ += values;
    starts_.push_back(std::move(start));
  }
  changed_.notify_one();
}

bool CRunLog::TakeStartOfPass(int32_t pass, TVector<CCase>& centres) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pass < 0 || static_cast<size_t>(pass) >= starts_.size() ||
      starts_[static_cast<size_t>(pass)].Size() == 0)
    return false;
  centres = std::move(starts_[static_cast<size_t>(pass)]);
  starts_[static_cast<size_t>(pass)] = TVector<CCase>();
  return true;
}

bool CRunLog::Cancelled(int32_t) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.back().polled = true;
  }
  changed_.notify_one();
  return abandoned_;
}

void CRunLog::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  changed_.notify_one();
}

int32_t CRunLog::Replay(IRunHost& host) {
  for (size_t next = 0;; ++next) {
    CEntry entry;
    {
      // A pass is complete once polled, followed by another, or the last.
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return ended_ || entries_.size() > next + 1 ||
               (entries_.size() > next && entries_[next].polled);
      });
      if (entries_.size() <= next) return -1;
      entry = entries_[next];
    }
    const int32_t pass = static_cast<int32_t>(next);
    host.PassDone(pass, entry.ncases, entry.figures);
    if (entry.polled && host.Cancelled(pass)) return pass;
    // Replayed without a cancel: the centres it started from are of no use.
    std::lock_guard<std::mutex> lock(mutex_);
    keptValues_ -= ValueCount(starts_[next]);
    starts_[next] = TVector<CCase>();
  }
}

void CReplicationBatch::Begin(const CCaseMatrix& data, int32_t count, double outlierDistance,
                              int32_t maxPasses, CScratchShelf& shelf, CThreadPool& pool) {
  data_ = &data;
  count_ = count;
  outlierDistance_ = outlierDistance;
  maxPasses_ = maxPasses;
  shelf_ = &shelf;
  pool_ = &pool;
  if (static_cast<int32_t>(runs.size()) < count) runs.resize(static_cast<size_t>(count));
  for (int32_t r = 0; r < count; ++r) runs[static_cast<size_t>(r)].log->Reset();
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
  jobs_[static_cast<size_t>(r)]->Start(*pool_, 1, [this, r](int32_t) {
    CRunLog& log = *runs[static_cast<size_t>(r)].log;
    // A run abandoned before it began is not begun.
    if (log.Claim() && !log.Abandoned()) RunOne(r, log);
  });
  started_ = r + 1;
}

void CReplicationBatch::Wait() {
  for (int32_t r = 0; r < started_; ++r) jobs_[static_cast<size_t>(r)]->Wait();
}

void CReplicationBatch::Abandon() {
  for (int32_t r = 0; r < started_; ++r) jobs_[static_cast<size_t>(r)]->Abandon();
}

void CReplicationBatch::Stop() {
  for (int32_t r = 0; r < started_; ++r) runs[static_cast<size_t>(r)].log->Abandon();
}

bool CReplicationBatch::RunHere(int32_t r, IRunHost& host) {
  CRunLog& log = *runs[static_cast<size_t>(r)].log;
  if (!log.Claim()) return false;
  RunOne(r, host);
  return true;
}

void CReplicationBatch::WaitRun(int32_t r) { jobs_[static_cast<size_t>(r)]->Wait(); }

void CReplicationBatch::RunOne(int32_t r, IRunHost& host) {
  const CCaseMatrix& data = *data_;
  struct CHeld {
    CScratchShelf& shelf;
    CMatrixScratch& scratch;
    ~CHeld() { shelf.GiveBack(scratch); }
  } held{*shelf_, shelf_->Take()};
  CReplicationRun& run = runs[static_cast<size_t>(r)];
  // However the iterations end, a replay of the log returns.
  try {
    // Deferred keys are drawn into the scratch's buffer, kept for the next start.
    std::swap(run.drawn.keys, held.scratch.startKeys);
    CompleteStartOnMatrix(data, run.drawn, run.start);
    std::swap(run.drawn.keys, held.scratch.startKeys);
    run.drawn.method = EStartMethod::kNone;
    TVector<CCase> centres = run.start;
    if (&host == run.log.get()) run.log->KeepStartsOfPasses(&centres);
    run.outcome = RunHostedIterationsOnMatrix(data, centres, outlierDistance_, maxPasses_, &host,
                                              held.scratch, nullptr);
  } catch (...) {
    run.log->End();
    throw;
  }
  run.log->End();
  // A cancelled or abandoned run is not ranked.
  if (run.outcome.cancelled || run.log->Abandoned()) return;
  CPackedMemberships& out = memberships[static_cast<size_t>(r)];
  const int32_t k = run.outcome.means.Size();
  const bool converged = run.outcome.endPass < maxPasses_;
  if (!(converged && MembershipsFromLastPass(held.scratch, k, run.outcome.threshold, out)))
    MembershipsOnMatrix(data, run.outcome.means, run.outcome.threshold, held.scratch, nullptr, out);
  std::vector<int32_t> sizes(static_cast<size_t>(k));
  smallestGroup[static_cast<size_t>(r)] = PackedSmallestGroupSize(k, out, sizes.data());

  // The pairs with the runs already ended; the later ones measure theirs.
  std::vector<int32_t> before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = ended_;
    ended_.push_back(r);
  }
  std::vector<int32_t> table(static_cast<size_t>(k + 1) * (k + 1));
  for (int32_t other : before) {
    if (run.log->Abandoned()) return;
    const int32_t j = other < r ? other : r, l = other < r ? r : other;
    agreements[static_cast<size_t>(PairIndex(j, l, count_))] =
        PackedAgreement(k, memberships[static_cast<size_t>(j)], memberships[static_cast<size_t>(l)],
                        table.data());
  }
}
