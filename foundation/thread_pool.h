#pragma once
// CThreadPool: a small fixed set of worker threads that run the parts of jobs
// together with the calling thread. The engines split only work whose result
// does not depend on how it is split (independent cases, groups, variables or
// runs), so every thread count gives the same bits.
//
// Jobs wait in one queue. A blocking job (Run) goes to its front, so that the
// workers help the calling thread first; a background job (CPoolJob) goes to
// its back and runs while the calling thread does other work, Run included.
// A worker takes parts of the first job that has parts left, one part at a
// time, and looks at the queue again after each part it ran out of.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/basic_exception.h"

// The number of threads a thread setting stands for: n itself when n >= 1,
// every core the process may run on (AvailableCores, asked once per process) for 0.
// REQUIRES: n >= 0.
int32_t ResolveThreadCount(int32_t n);

// Raises E_FAIL naming n when it is no thread setting (below 0).
void CheckThreadCount(int32_t n);

class CPoolJob;

class CThreadPool {
 public:
  // A pool of threads threads in all, the caller included: threads - 1 workers,
  // started on the first job that has more than one part. threads below 1
  // counts as 1 (the calling thread only).
  explicit CThreadPool(int32_t threads);
  // Stops and joins the workers. REQUIRES: no job running or pending.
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
  // A worker that comes only after the calling thread ran out of parts stays
  // out of the job, so a descheduled worker never holds the job up. Workers
  // busy with a part of a background job join once that part ends.
  // REQUIRES: called from one thread at a time, never from inside a task.
  template <typename Task>
  void Run(int32_t parts, Task&& task) {
    if (parts <= 0) return;
    if (threads_ <= 1 || parts == 1) {
      for (int32_t p = 0; p < parts; ++p) task(p);
      return;
    }
    using TaskType = std::remove_reference_t<Task>;
    CJob job;
    job.function = [](void* context, int32_t part) { (*static_cast<TaskType*>(context))(part); };
    job.context = const_cast<void*>(static_cast<const void*>(&task));
    job.parts = parts;
    Submit(job, true);
    Join(job);
  }

 private:
  friend class CPoolJob;
  using TaskFunction = void (*)(void*, int32_t);

  // One job: its task, its parts, and the workers inside it.
  struct CJob {
    TaskFunction function = nullptr;
    void* context = nullptr;
    int32_t parts = 0;
    std::atomic<int32_t> next{0};      // the next part to claim
    std::atomic<bool> failed{false};   // a part raised: start no more parts
    std::atomic<int32_t> busy{0};      // workers inside; joined under mutex_ only
    std::exception_ptr failure;        // the first failure; guarded by mutex_
  };

  // Queues job (at the front when urgent) and wakes the workers it can use.
  void Submit(CJob& job, bool urgent);
  // The calling thread runs the parts left, takes job off the queue, waits
  // for the workers inside it, and raises its first failure.
  void Join(CJob& job);
  void StartWorkers();
  void WorkerLoop();
  // Runs parts of job until none is left or one failed.
  void RunParts(CJob& job);
  // The first queued job with parts left, or null. REQUIRES: mutex_ held.
  CJob* NextJob() const;

  const int32_t threads_;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable wake_;   // workers: a job was queued, or stop
  std::condition_variable done_;   // callers: the last worker left a job
  std::vector<CJob*> queue_;       // guarded by mutex_; the front is served first
  std::atomic<uint64_t> posted_{0};  // jobs queued so far; changed under mutex_
  int32_t sleeping_ = 0;           // workers waiting on wake_; guarded by mutex_
  bool stop_ = false;              // guarded by mutex_
};

// A background job on a pool: Start hands it to the workers and returns, the
// calling thread goes on (it may Run other jobs on the same pool meanwhile),
// and Wait joins it. With a one-thread pool the parts run in order in Wait.
// A job is owned by the thread that started it; the pool must outlive it.
class CPoolJob {
 public:
  CPoolJob() = default;
  // Abandons a pending job.
  ~CPoolJob();
  CPoolJob(const CPoolJob&) = delete;
  CPoolJob& operator=(const CPoolJob&) = delete;

  // Queues task(part) for every part in 0..parts-1, in no fixed order, as
  // CThreadPool::Run does, and returns at once (nothing is queued for
  // parts <= 0). REQUIRES: !Pending(); called from the pool's calling thread.
  void Start(CThreadPool& pool, int32_t parts, std::function<void(int32_t)> task);

  // Runs the parts no worker has taken on the calling thread, waits for the
  // started ones, and raises the first failure of a part (parts not yet
  // started when it was raised are skipped). Nothing to do when not pending.
  void Wait();

  // Starts no further part, waits for the started ones and drops their
  // failures. Nothing to do when not pending.
  void Abandon();

  bool Pending() const { return pool_ != nullptr; }

 private:
  CThreadPool* pool_ = nullptr;
  std::function<void(int32_t)> task_;
  std::unique_ptr<CThreadPool::CJob> job_;  // queued on the pool; null on one thread
};

// An engine object's own pool, made on first use for a thread setting and
// made again when the setting changes. Copying an engine copies no threads:
// the copy makes its own pool when it needs one.
class COwnedThreadPool {
 public:
  COwnedThreadPool() = default;
  COwnedThreadPool(const COwnedThreadPool&) {}
  COwnedThreadPool& operator=(const COwnedThreadPool&) { return *this; }

  // The pool for the thread setting n (0: every core). REQUIRES: n >= 0, and
  // no background job pending on the pool it replaces.
  CThreadPool& For(int32_t n) {
    const int32_t threads = ResolveThreadCount(n);
    if (pool_ == nullptr || pool_->Threads() != threads) pool_ = std::make_unique<CThreadPool>(threads);
    return *pool_;
  }

 private:
  std::unique_ptr<CThreadPool> pool_;
};
