#include "foundation/spin_team.h"

#include <algorithm>
#include <thread>

namespace {

// Rounds of a pause a thread spins without work before it starts yielding
// its core between looks (about a millisecond).
constexpr int32_t kSpinRounds = 1 << 14;

// The shares after its own (in index order, round the end) whose parts left a
// member takes: a few, so that a member held up elsewhere is helped without
// every member looking at every share in every job.
constexpr int32_t kMemberReach = 2;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The job word: a job's number g in the high 40 bits, its parts in the low
// 24. A share's word: g in the high 40 bits, the parts of the share taken in
// the next 12, those returned in the low 12.
constexpr int kJobShift = 24;
constexpr uint64_t kPartsMask = (uint64_t{1} << kJobShift) - 1;
constexpr int kTakenShift = 12;
constexpr uint64_t kCountMask = (uint64_t{1} << kTakenShift) - 1;

// Takes a part of a share of size parts in job g: answers its index in the
// share, or size when all are taken or the job is over (the word is of a
// later job). A word of an earlier job counts as none taken.
inline uint32_t Take(std::atomic<uint64_t>& word, uint64_t g, uint32_t size) {
  uint64_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t job = seen >> kJobShift;
    if (job > g) return size;
    const uint64_t current = job == g ? seen : g << kJobShift;
    const uint32_t taken = static_cast<uint32_t>(current >> kTakenShift & kCountMask);
    if (taken >= size) return size;
    // The acquire: a take in job g proves g under way, and its task is the
    // one published.
    if (word.compare_exchange_weak(seen, current + (uint64_t{1} << kTakenShift), std::memory_order_acquire,
                                   std::memory_order_relaxed))
      return taken;
  }
}

}  // namespace

CSpinTeam::CSpinTeam(CThreadPool& pool)
    : threads_(std::min(pool.Threads(), ResolveThreadCount(0))), shares_(new CShare[static_cast<size_t>(threads_)]) {
  if (threads_ > 1) members_.Start(pool, threads_ - 1, [this](int32_t p) { Member(p + 1); });
}

CSpinTeam::~CSpinTeam() {
  stop_.store(true, std::memory_order_release);
  members_.Wait();
}

void CSpinTeam::RunShare(int32_t share, uint64_t g, int32_t parts) {
  const int32_t first = static_cast<int32_t>(int64_t{parts} * share / threads_);
  const uint32_t size = static_cast<uint32_t>(int64_t{parts} * (share + 1) / threads_ - first);
  if (size == 0) return;
  std::atomic<uint64_t>& state = shares_[static_cast<size_t>(share)].state;
  for (;;) {
    const uint32_t part = Take(state, g, size);
    if (part >= size) return;
    function_(context_, first + static_cast<int32_t>(part));
    // The word stays of job g until this part is counted: a plain addition.
    state.fetch_add(1, std::memory_order_release);
  }
}

void CSpinTeam::RunParts(int32_t share, uint64_t g, int32_t parts, int32_t reach) {
  for (int32_t k = 0; k <= std::min(reach, threads_ - 1); ++k) RunShare((share + k) % threads_, g, parts);
}

void CSpinTeam::RunJob(int32_t parts) {
  const uint64_t g = ++jobs_;
  // The release makes function_ and context_ visible to every member that
  // sees this job. Every part of the job before has returned.
  job_.store(g << kJobShift | static_cast<uint64_t>(parts), std::memory_order_release);
  RunParts(0, g, parts, threads_ - 1);
  // Every part is taken: wait for those still running elsewhere.
  for (int32_t share = 0; share < threads_; ++share) {
    const uint32_t size = static_cast<uint32_t>(int64_t{parts} * (share + 1) / threads_ -
                                                int64_t{parts} * share / threads_);
    if (size == 0) continue;
    const std::atomic<uint64_t>& state = shares_[static_cast<size_t>(share)].state;
    const uint64_t finished = g << kJobShift | uint64_t{size} << kTakenShift | size;
    for (int32_t round = 0; state.load(std::memory_order_acquire) != finished; ++round) {
      if (round < kSpinRounds)
        Pause();
      else
        std::this_thread::yield();
    }
  }
}

void CSpinTeam::Member(int32_t share) noexcept {
  uint64_t seen = 0;
  int32_t idle = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    const uint64_t job = job_.load(std::memory_order_acquire);
    const uint64_t g = job >> kJobShift;
    if (g != seen) {
      seen = g;
      idle = 0;
      RunParts(share, g, static_cast<int32_t>(job & kPartsMask), kMemberReach);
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
