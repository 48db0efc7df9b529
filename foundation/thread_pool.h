#pragma once
// CThreadPool: a small fixed set of worker threads that run the parts of one
// job at a time together with the calling thread. The engines split only work
// whose result does not depend on how it is split (independent cases, groups
// or variables), so every thread count gives the same bits.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/basic_exception.h"

// The number of threads a thread setting stands for: n itself when n >= 1,
// every core (std::thread::hardware_concurrency, at least 1) for 0.
// REQUIRES: n >= 0.
int32_t ResolveThreadCount(int32_t n);

// Raises E_FAIL naming n when it is no thread setting (below 0).
void CheckThreadCount(int32_t n);

class CThreadPool {
 public:
  // A pool of threads threads in all, the caller included: threads - 1 workers,
  // started on the first job that has more than one part. threads below 1
  // counts as 1 (the calling thread only).
  explicit CThreadPool(int32_t threads);
  // Stops and joins the workers. REQUIRES: no job running.
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  int32_t Threads() const { return threads_; }

  // Calls task(part) once for every part in 0..parts-1 and returns when all
  // have returned. Parts run on the workers and on the calling thread in no
  // fixed order, so task must not depend on that order. With one thread, or
  // one part, they run in order on the calling thread. A failure raised by a
  // part is raised again here, on the calling thread, after every started part
  // has ended (the first failure wins; parts not yet started are skipped).
  // A worker that wakes only after the calling thread ran out of parts stays
  // out of the job, so a descheduled worker never holds the job up.
  // REQUIRES: called from one thread at a time, never from inside a task.
  template <typename Task>
  void Run(int32_t parts, Task&& task) {
    if (parts <= 0) return;
    if (threads_ <= 1 || parts == 1) {
      for (int32_t p = 0; p < parts; ++p) task(p);
      return;
    }
    using TaskType = std::remove_reference_t<Task>;
    Dispatch(parts, [](void* context, int32_t part) { (*static_cast<TaskType*>(context))(part); },
             const_cast<void*>(static_cast<const void*>(&task)));
  }

 private:
  using TaskFunction = void (*)(void*, int32_t);

  void Dispatch(int32_t parts, TaskFunction function, void* context);
  void StartWorkers();
  void WorkerLoop(int32_t worker);
  // Runs parts of the current job until none is left.
  void RunParts();

  const int32_t threads_;
  std::vector<std::thread> workers_;

  // One wake-up per worker, so that a job wakes only the workers it needs.
  struct CSeat {
    std::condition_variable wake;
    uint64_t job = 0;  // the last job this worker was given; guarded by mutex_
    std::atomic<uint64_t> posted{0};  // job, readable without the lock (for a short spin)
  };

  std::mutex mutex_;
  std::vector<std::unique_ptr<CSeat>> seats_;
  std::condition_variable done_;   // caller: every worker given the job is done
  uint64_t generation_ = 0;        // guarded by mutex_
  bool closed_ = true;             // the current job takes no more workers; guarded by mutex_
  int32_t busyWorkers_ = 0;        // workers that joined the job and are not done; guarded by mutex_
  std::atomic<int32_t> busyMirror_{0};  // busyWorkers_, readable without the lock
  bool stop_ = false;              // guarded by mutex_

  // The current job; written by the caller before the generation changes.
  TaskFunction function_ = nullptr;
  void* context_ = nullptr;
  int32_t parts_ = 0;
  std::atomic<int32_t> nextPart_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // guarded by mutex_
};

// An engine object's own pool, made on first use for a thread setting and
// made again when the setting changes. Copying an engine copies no threads:
// the copy makes its own pool when it needs one.
class COwnedThreadPool {
 public:
  COwnedThreadPool() = default;
  COwnedThreadPool(const COwnedThreadPool&) {}
  COwnedThreadPool& operator=(const COwnedThreadPool&) { return *this; }

  // The pool for the thread setting n (0: every core). REQUIRES: n >= 0.
  CThreadPool& For(int32_t n) {
    const int32_t threads = ResolveThreadCount(n);
    if (pool_ == nullptr || pool_->Threads() != threads) pool_ = std::make_unique<CThreadPool>(threads);
    return *pool_;
  }

 private:
  std::unique_ptr<CThreadPool> pool_;
};
