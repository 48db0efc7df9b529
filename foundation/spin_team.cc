#include "foundation/spin_team.h"

#include <algorithm>
#include <thread>

namespace {

// Rounds of a pause a member spins without work before it starts yielding
// its core between looks (about a millisecond).
constexpr int32_t kSpinRounds = 1 << 14;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

CSpinTeam::CSpinTeam(CThreadPool& pool) : threads_(std::min(pool.Threads(), ResolveThreadCount(0))) {
  if (threads_ > 1) members_.Start(pool, threads_ - 1, [this](int32_t) { Member(); });
}

CSpinTeam::~CSpinTeam() {
  stop_.store(true, std::memory_order_release);
  members_.Wait();
}

void CSpinTeam::Publish(int32_t parts) {
  const uint64_t job = (state_.load(std::memory_order_relaxed) >> 32) + 1;
  finished_.store(0, std::memory_order_relaxed);
  // The release makes function_, context_ and finished_ visible to whoever
  // claims a part of this job.
  state_.store(job << 32 | static_cast<uint32_t>(parts), std::memory_order_release);
}

int32_t CSpinTeam::Claim() {
  uint64_t state = state_.load(std::memory_order_acquire);
  while (static_cast<uint32_t>(state) != 0) {
    // A claim succeeds only on the state it read, so a part is never taken
    // from a job other than the one whose task it then reads.
    if (state_.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return static_cast<int32_t>(static_cast<uint32_t>(state) - 1);
  }
  return -1;
}

void CSpinTeam::Finish(int32_t parts) {
  for (int32_t part = Claim(); part >= 0; part = Claim()) {
    function_(context_, part);
    finished_.fetch_add(1, std::memory_order_relaxed);
  }
  for (int32_t round = 0; finished_.load(std::memory_order_acquire) != parts; ++round) {
    if (round < kSpinRounds)
      Pause();
    else
      std::this_thread::yield();
  }
}

void CSpinTeam::Member() noexcept {
  int32_t idle = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    const int32_t part = Claim();
    if (part >= 0) {
      function_(context_, part);
      finished_.fetch_add(1, std::memory_order_release);
      idle = 0;
      continue;
    }
    if (idle < kSpinRounds) {
      ++idle;
      Pause();
    } else {
      std::this_thread::yield();
    }
  }
}
