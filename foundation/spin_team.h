#pragma once
// CSpinTeam: a pool's workers held together for a stretch of many short
// fork-joins (thousands a second, each a few microseconds of work), where
// waking sleeping workers for each one would cost more than the work.
//
// Contract:
// - While the team lives, the pool's other workers run its member loop as one
//   background job (CPoolJob): between jobs a member spins on the team's
//   job word with a pause, yielding its core after a while without work, and
//   leaves only when the team ends.
// - Run(parts, task) calls task(part) once for every part, on the members
//   present and on the calling thread, in no fixed order, and returns when
//   every part has returned. The parts are split into one share of
//   consecutive parts per thread, fixed by the thread's index; each thread
//   takes the parts of its own share in order, and then those left in
//   others' shares, so a job never waits for a member that was not there (a
//   worker that comes late, or one descheduled) beyond the part it holds.
// - The team is driven from the one thread that made it: Run is never
//   called from inside a task, and everything else (the host's polls, window
//   calls) stays on that thread.
// - task must not raise: an exception leaving a part ends the program.
// - The pool is used by nothing else while the team lives (a worker busy
//   with an earlier background job joins as a member once it is free).
// - A member takes parts left only in the few shares after its own (so
//   that not every member looks at every share in every job); the calling
//   thread takes them in all.
// - A job has at most kMaxPartsPerThread parts for each thread, and a team
//   runs fewer than 2^40 jobs.
// - A team has no more threads than the cores the process may run on
//   (spinning threads beyond them would only wait for each other), and the
//   calling thread, too, yields its core while it waits long for a share.
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "foundation/thread_pool.h"

class CSpinTeam {
 public:
  // The most parts of a job for each thread of the team.
  static constexpr int32_t kMaxPartsPerThread = (1 << 12) - 1;

  // Starts the members on pool's workers: Threads() - 1 of them, Threads()
  // the pool's threads or the cores available (AvailableCores), whichever is
  // fewer; none when that is 1.
  explicit CSpinTeam(CThreadPool& pool);
  // Ends the member loops and waits for them.
  ~CSpinTeam();
  CSpinTeam(const CSpinTeam&) = delete;
  CSpinTeam& operator=(const CSpinTeam&) = delete;

  int32_t Threads() const { return threads_; }

  // REQUIRES: parts <= kMaxPartsPerThread * Threads().
  template <typename Task>
  void Run(int32_t parts, Task&& task) {
    if (parts <= 0) return;
    if (threads_ <= 1 || parts == 1) {
      for (int32_t p = 0; p < parts; ++p) task(p);
      return;
    }
    using TaskType = std::remove_reference_t<Task>;
    function_ = [](void* context, int32_t part) { (*static_cast<TaskType*>(context))(part); };
    context_ = const_cast<void*>(static_cast<const void*>(&task));
    RunJob(parts);
  }

 private:
  using TaskFunction = void (*)(void*, int32_t);

  // A thread's share of job g: one word of g and the counts of the share's
  // parts taken and returned (a word of an earlier job counts as none), on a
  // cache line of its own, written by the thread that runs a part of it and
  // read by the calling thread while it waits.
  struct alignas(64) CShare {
    std::atomic<uint64_t> state{0};
  };

  // Publishes job parts, runs the parts of share 0 and then those left in
  // the others, and waits for the parts the others run.
  void RunJob(int32_t parts);
  // Takes and runs parts of share in job g (of parts parts) until none is
  // left there.
  void RunShare(int32_t share, uint64_t g, int32_t parts);
  // Runs the parts of share of job g, then those left in the reach shares
  // after it (in index order, round the end).
  void RunParts(int32_t share, uint64_t g, int32_t parts, int32_t reach);
  void Member(int32_t share) noexcept;

  const int32_t threads_;
  CPoolJob members_;
  // The job: its number g (from 1) in the high 40 bits, its parts in the low
  // 24. Written only by the calling thread, so the members' copies of its
  // cache line are shared, not bounced; function_ and context_, written
  // before it, are read by a thread once it has taken a part of that job
  // (the job cannot end, and the next be written, before the part returns).
  alignas(64) std::atomic<uint64_t> job_{0};
  std::atomic<bool> stop_{false};
  TaskFunction function_ = nullptr;
  void* context_ = nullptr;
  uint64_t jobs_ = 0;  // the calling thread's count of jobs published
  std::unique_ptr<CShare[]> shares_;
};
