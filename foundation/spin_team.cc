#include "foundation/spin_team.h"

#include <algorithm>
#include <thread>

namespace {

// Rounds of a pause a thread spins without work before it starts yielding
// its core between looks (about a millisecond).
constexpr int32_t kSpinRounds = 1 << 14;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

CSpinTeam::CSpinTeam(CThreadPool& pool)
    : threads_(std::min(pool.Threads(), ResolveThreadCount(0))), shares_(new CShare[static_cast<size_t>(threads_)]),
      pending_(static_cast<size_t>(threads_)) {
  if (threads_ > 1) members_.Start(pool, threads_ - 1, [this](int32_t p) { Member(p + 1); });
}

CSpinTeam::~CSpinTeam() {
  stop_.store(true, std::memory_order_release);
  members_.Wait();
}

void CSpinTeam::RunShare(int32_t share, int32_t parts) {
  const int32_t first = static_cast<int32_t>(int64_t{parts} * share / threads_);
  const int32_t last = static_cast<int32_t>(int64_t{parts} * (share + 1) / threads_);
  for (int32_t p = first; p < last; ++p) function_(context_, p);
}

bool CSpinTeam::Claim(int32_t share, uint64_t g) {
  std::atomic<uint64_t>& state = shares_[static_cast<size_t>(share)].state;
  uint64_t seen = state.load(std::memory_order_relaxed);
  while (seen < 2 * g)
    if (state.compare_exchange_weak(seen, 2 * g, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  return false;
}

void CSpinTeam::RunJob(int32_t parts) {
  const uint64_t g = ++jobs_;
  // The release makes function_ and context_ visible to every member that
  // sees this job. Every share of the job before has returned.
  job_.store(g << 24 | static_cast<uint64_t>(parts), std::memory_order_release);
  RunShare(0, parts);
  // The shares of the others: taken here when still unclaimed, else waited
  // for, all of them looked at in each round (the looks are independent
  // loads, which the core overlaps). A share with no parts is neither claimed
  // nor waited for.
  int32_t waiting = 0;
  for (int32_t share = 1; share < threads_; ++share) {
    if (int64_t{parts} * share / threads_ == int64_t{parts} * (share + 1) / threads_) continue;
    if (Claim(share, g))
      RunShare(share, parts);
    else
      pending_[static_cast<size_t>(waiting++)] = share;
  }
  for (int32_t round = 0; waiting > 0; ++round) {
    int32_t left = 0;
    for (int32_t k = 0; k < waiting; ++k) {
      const int32_t share = pending_[static_cast<size_t>(k)];
      if (shares_[static_cast<size_t>(share)].state.load(std::memory_order_acquire) != 2 * g + 1)
        pending_[static_cast<size_t>(left++)] = share;
    }
    waiting = left;
    if (round < kSpinRounds)
      Pause();
    else
      std::this_thread::yield();
  }
}

void CSpinTeam::Member(int32_t share) noexcept {
  uint64_t seen = 0;
  int32_t idle = 0;
  std::atomic<uint64_t>& state = shares_[static_cast<size_t>(share)].state;
  while (!stop_.load(std::memory_order_acquire)) {
    const uint64_t job = job_.load(std::memory_order_acquire);
    const uint64_t g = job >> 24;
    if (g != seen) {
      seen = g;
      idle = 0;
      const int32_t parts = static_cast<int32_t>(job & kMaxParts);
      // A share with no parts is left alone; one taken by the calling thread
      // (this member came late) is gone.
      if (int64_t{parts} * share / threads_ != int64_t{parts} * (share + 1) / threads_ && Claim(share, g)) {
        RunShare(share, parts);
        state.store(2 * g + 1, std::memory_order_release);
      }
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
