#include "foundation/thread_pool.h"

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
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CThreadPool::StartWorkers() {
  workers_.reserve(static_cast<size_t>(threads_ - 1));
  for (int32_t t = 1; t < threads_; ++t) workers_.emplace_back([this] { WorkerLoop(); });
}

void CThreadPool::Dispatch(int32_t parts, TaskFunction function, void* context) {
  if (workers_.empty()) StartWorkers();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    function_ = function;
    context_ = context;
    parts_ = parts;
    nextPart_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    failure_ = nullptr;
    busyWorkers_ = static_cast<int32_t>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  RunParts();
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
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

void CThreadPool::WorkerLoop() {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    RunParts();
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --busyWorkers_ == 0;
    }
    if (last) done_.notify_one();
  }
}
