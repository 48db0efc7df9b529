#include "foundation/thread_pool.h"

#include <algorithm>

#include "foundation/available_cores.h"

namespace {

// Jobs of a k-means run follow each other within microseconds: a thread
// that has just found the queue empty, or finished its part of a job, looks
// again for about this many rounds of a pause before it sleeps, which saves
// a wake-up per job.
constexpr int kSpinRounds = 4000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int32_t ResolveThreadCount(int32_t n) {
  if (n >= 1) return n;
  static const int32_t cores = AvailableCores();  // asked once per process
  return cores;
}

void CheckThreadCount(int32_t n) {
  if (n < 0)
    throw CBasicException(
        FormatText(L"The number of threads must be 0 (every core) or more; it is %d.", n), E_FAIL);
}

CThreadPool::CThreadPool(int32_t threads) : threads_(threads >= 1 ? threads : 1) {}

CThreadPool::~CThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CThreadPool::StartWorkers() {
  workers_.reserve(static_cast<size_t>(threads_ - 1));
  for (int32_t t = 0; t + 1 < threads_; ++t) workers_.emplace_back([this] { WorkerLoop(); });
}

void CThreadPool::Submit(CJob& job, bool urgent) {
  if (workers_.empty()) StartWorkers();
  int32_t wake = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (urgent)
      queue_.insert(queue_.begin(), &job);
    else
      queue_.push_back(&job);
    posted_.fetch_add(1, std::memory_order_release);
    // Only as many sleepers as the job has parts for; the caller of a
    // blocking job takes one part itself.
    wake = std::min(sleeping_, urgent ? job.parts - 1 : job.parts);
  }
  for (int32_t w = 0; w < wake; ++w) wake_.notify_one();
}

void CThreadPool::Join(CJob& job) {
  RunParts(job);
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Off the queue: no worker joins it any more, only those inside can be busy.
    queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
    lock.unlock();
    for (int round = 0; round < kSpinRounds && job.busy.load(std::memory_order_acquire) != 0; ++round)
      Pause();
    lock.lock();
    done_.wait(lock, [&] { return job.busy.load(std::memory_order_acquire) == 0; });
    failure = job.failure;
    job.failure = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}

void CThreadPool::RunParts(CJob& job) {
  for (;;) {
    if (job.failed.load(std::memory_order_relaxed)) return;
    const int32_t part = job.next.fetch_add(1, std::memory_order_relaxed);
    if (part >= job.parts) return;
    try {
      job.function(job.context, part);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!job.failure) job.failure = std::current_exception();
      job.failed.store(true, std::memory_order_relaxed);
    }
  }
}

CThreadPool::CJob* CThreadPool::NextJob() const {
  for (CJob* job : queue_)
    if (!job->failed.load(std::memory_order_relaxed) &&
        job->next.load(std::memory_order_relaxed) < job->parts)
      return job;
  return nullptr;
}

void CThreadPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop_) return;
    if (CJob* job = NextJob()) {
      job->busy.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      RunParts(*job);
      // The caller waits under the lock: wake it once the last worker left.
      if (job->busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        lock.lock();
        done_.notify_all();
      } else {
        lock.lock();
      }
      continue;
    }
    const uint64_t seen = posted_.load(std::memory_order_relaxed);
    lock.unlock();
    for (int round = 0; round < kSpinRounds && posted_.load(std::memory_order_acquire) == seen; ++round)
      Pause();
    lock.lock();
    ++sleeping_;
    wake_.wait(lock, [&] { return stop_ || posted_.load(std::memory_order_relaxed) != seen; });
    --sleeping_;
  }
}

CPoolJob::~CPoolJob() { Abandon(); }

void CPoolJob::Abandon() {
  if (pool_ == nullptr) return;
  CThreadPool& pool = *pool_;
  pool_ = nullptr;
  if (pool.Threads() <= 1) return;
  job_->failed.store(true, std::memory_order_relaxed);
  try {
    pool.Join(*job_);
  } catch (...) {
  }
}

void CPoolJob::Start(CThreadPool& pool, int32_t parts, std::function<void(int32_t)> task) {
  if (parts <= 0) return;
  task_ = std::move(task);
  job_ = std::make_unique<CThreadPool::CJob>();
  job_->parts = parts;
  if (pool.Threads() > 1) {
    job_->function = [](void* context, int32_t part) {
      (*static_cast<std::function<void(int32_t)>*>(context))(part);
    };
    job_->context = &task_;
    pool.Submit(*job_, false);
  }
  // Pending only once queued: a failure to queue leaves nothing to wait for.
  pool_ = &pool;
}

void CPoolJob::Wait() {
  if (pool_ == nullptr) return;
  CThreadPool& pool = *pool_;
  pool_ = nullptr;
  if (pool.Threads() <= 1) {
    for (int32_t p = 0; p < job_->parts; ++p) task_(p);
    return;
  }
  pool.Join(*job_);
}
