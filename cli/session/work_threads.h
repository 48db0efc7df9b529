#pragma once
// How many threads a piece of zolv's own work is worth: never more than the
// threads setting allows, and one for a small job, so that a small file does
// not start a worker per core (each costs a stack and, once it allocates, a
// heap arena of its own).
#include <cstddef>
#include <cstdint>

#include "foundation/thread_pool.h"

// The threads for work units of work when each thread should have at least
// perThread of them: between 1 and the setting (0: every core).
// REQUIRES: setting >= 0, perThread >= 1.
inline int32_t ThreadsFor(int32_t setting, size_t work, size_t perThread) {
  const size_t worth = work / perThread;
  const int32_t allowed = ResolveThreadCount(setting);
  return worth < 1 ? 1 : worth < static_cast<size_t>(allowed) ? static_cast<int32_t>(worth) : allowed;
}
