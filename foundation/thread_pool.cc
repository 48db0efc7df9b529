#include "foundation/thread_pool.h"

namespace {

// Jobs of a k-means run follow each other within microseconds: a thread
// that has just finished one checks for the next for about this many rounds
// of a pause before it sleeps, which saves a wake-up per job.
constexpr int kSpinRounds = 4000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int32_t ResolveThreadCount(int32_t n) {
  if (n >= 1) return n;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores >= 1 ? static_cast<int32_t>(cores) : 1;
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
  for (auto& seat : seats_) seat->wake.notify_one();
  for (std::thread& worker : workers_) worker.join();
}

void CThreadPool::StartWorkers() {
  workers_.reserve(static_cast<size_t>(threads_ - 1));
  for (int32_t t = 1; t < threads_; ++t) seats_.push_back(std::make_unique<CSeat>());
  for (int32_t t = 0; t + 1 < threads_; ++t) workers_.emplace_back([this, t] { WorkerLoop(t); });
}

void CThreadPool::Dispatch(int32_t parts, TaskFunction function, void* context) {
  if (workers_.empty()) StartWorkers();
  int32_t helpers = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    function_ = function;
    context_ = context;
    parts_ = parts;
    nextPart_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    failure_ = nullptr;
    // Only as many workers as there are parts beyond the caller's first one.
    const int32_t workers = static_cast<int32_t>(workers_.size());
    helpers = parts - 1 < workers ? parts - 1 : workers;
    busyWorkers_ = 0;
    busyMirror_.store(0, std::memory_order_relaxed);
    closed_ = false;
    ++generation_;
    for (int32_t w = 0; w < helpers; ++w) {
      seats_[static_cast<size_t>(w)]->job = generation_;
      seats_[static_cast<size_t>(w)]->posted.store(generation_, std::memory_order_release);
    }
  }
  for (int32_t w = 0; w < helpers; ++w) seats_[static_cast<size_t>(w)]->wake.notify_one();
  RunParts();
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every part is claimed: only the workers that joined can still be busy.
    closed_ = true;
    lock.unlock();
    for (int round = 0; round < kSpinRounds && busyMirror_.load(std::memory_order_acquire) != 0; ++round)
      Pause();
    lock.lock();
    done_.wait(lock, [this] { return busyWorkers_ == 0; });
    failure = failure_;
    failure_ = nullptr;
  }
  if (failure) std::rethrow_exception(failure);
}

void CThreadPool::RunParts() {
  for (;;) {
    if (failed_.load(std::memory_order_relaxed)) return;
    const int32_t part = nextPart_.fetch_add(1, std::memory_order_relaxed);
    if (part >= parts_) return;
    try {
      function_(context_, part);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }
}

void CThreadPool::WorkerLoop(int32_t worker) {
  CSeat& seat = *seats_[static_cast<size_t>(worker)];
  uint64_t seen = 0;
  for (;;) {
    for (int round = 0; round < kSpinRounds && seat.posted.load(std::memory_order_acquire) == seen; ++round)
      Pause();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      seat.wake.wait(lock, [&] { return stop_ || seat.job != seen; });
      if (stop_) return;
      seen = seat.job;
      if (closed_ || seen != generation_) continue;  // woke too late for that job
      ++busyWorkers_;
      busyMirror_.fetch_add(1, std::memory_order_relaxed);
    }
    RunParts();
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --busyWorkers_ == 0;
      busyMirror_.fetch_sub(1, std::memory_order_release);
    }
    if (last) done_.notify_one();
  }
}
