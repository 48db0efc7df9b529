#pragma once
// CSpinTeam: a pool's workers held together for a stretch of many short
// fork-joins (thousands a second, each a few microseconds of work), where
// waking sleeping workers for each one would cost more than the work.
//
// Contract:
// - While the team lives, the pool's other workers run its member loop as one
//   background job (CPoolJob): between jobs a member spins on the team's
//   state with a pause, yielding its core after a while without work, and
//   leaves only when the team ends. A worker that comes late takes parts of
//   the job under way if any are left; one busy elsewhere simply takes none.
// - Run(parts, task) calls task(part) once for every part, on the members
//   present and on the calling thread, in no fixed order, and returns when
//   every part has returned. The calling thread takes parts too, so a job
//   never waits for a member that was not there to claim one.
// - The team is driven from the one thread that made it: Run is never
//   called from inside a task, and everything else (the host's polls, window
//   calls) stays on that thread.
// - task must not raise: an exception leaving a part ends the program.
// - The pool is used by nothing else while the team lives.
// - A team has no more threads than the cores the process may run on
//   (spinning threads beyond them would only wait for each other), and the
//   calling thread, too, yields its core while it waits long for a part.
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "foundation/thread_pool.h"

class CSpinTeam {
 public:
  // Starts the members on pool's workers: Threads() - 1 of them, Threads()
  // the pool's threads or the cores available (AvailableCores), whichever is
  // fewer; none when that is 1.
  explicit CSpinTeam(CThreadPool& pool);
  // Ends the member loops and waits for them.
  ~CSpinTeam();
  CSpinTeam(const CSpinTeam&) = delete;
  CSpinTeam& operator=(const CSpinTeam&) = delete;

  int32_t Threads() const { return threads_; }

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
    Publish(parts);
    Finish(parts);
  }

 private:
  using TaskFunction = void (*)(void*, int32_t);

  // Hands out a job of parts parts: finished_ cleared, then the state.
  void Publish(int32_t parts);
  // The calling thread takes parts until none is left, then waits for the
  // parts the members took.
  void Finish(int32_t parts);
  // Takes parts of the job there is until none is left and answers how many
  // it ran (all of one job).
  int32_t RunParts();
  void Member() noexcept;

  const int32_t threads_;
  CPoolJob members_;
  // The job: its parts in the high 32 bits, the next part to take in the low
  // 32. A part is taken by adding one, after a look that finds one left; a
  // take at or beyond the parts (two threads that looked at once) takes
  // nothing, and there are fewer of those than threads per job, so the count
  // never reaches the high half. Read by every member between jobs.
  alignas(64) std::atomic<uint64_t> state_{0};
  std::atomic<bool> stop_{false};
  // Written by the calling thread before it publishes a job, read by a member
  // after it claimed a part of that job.
  TaskFunction function_ = nullptr;
  void* context_ = nullptr;
  // Parts of the current job that have returned, added by each thread once
  // it found no part left.
  alignas(64) std::atomic<int32_t> finished_{0};
};
