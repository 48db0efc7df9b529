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
  finished_.store(0, std::memory_order_relaxed);
  // The release makes function_, context_ and finished_ visible to whoever
  // takes a part of this job. The job before has ended (every part taken
  // and returned), so no take of it is left to land here but the empty ones.
  state_.store(static_cast<uint64_t>(parts) << 32, std::memory_order_release);
}

int32_t CSpinTeam::RunParts() {
  // Until this thread adds what it ran to finished_, the job cannot end, so
  // every part it takes here belongs to one job, whose task it reads.
  int32_t ran = 0;
  for (;;) {
    // A look first: once the parts are all taken, no take is made at all.
    const uint64_t seen = state_.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(seen) >= static_cast<uint32_t>(seen >> 32)) return ran;
    const uint64_t state = state_.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t part = static_cast<uint32_t>(state);
    if (part >= static_cast<uint32_t>(state >> 32)) return ran;
    function_(context_, static_cast<int32_t>(part));
    ++ran;
  }
}

void CSpinTeam::Finish(int32_t parts) {
  const int32_t ran = RunParts();
  if (finished_.fetch_add(ran, std::memory_order_acq_rel) + ran == parts) return;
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
    const int32_t ran = RunParts();
    if (ran > 0) {
      finished_.fetch_add(ran, std::memory_order_release);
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
