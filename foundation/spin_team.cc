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

// A share's word and the job word: a job's number g in the high 40 bits, a
// count in the low 24.
constexpr int kCountBits = 24;
constexpr uint64_t kCountMask = (uint64_t{1} << kCountBits) - 1;

// The count of a share's word in job g: none when the word is of an earlier
// job.
inline uint32_t CountIn(uint64_t word, uint64_t g) {
  return (word >> kCountBits) == g ? static_cast<uint32_t>(word & kCountMask) : 0;
}

// Adds one to the count of word in job g (starting it from none when it is
// of an earlier job) unless it has reached limit; answers the count before,
// or limit when it had been reached or the job is over (the word is of a
// later job).
inline uint32_t AddIn(std::atomic<uint64_t>& word, uint64_t g, uint32_t limit, std::memory_order order) {
  uint64_t seen = word.load(std::memory_order_relaxed);
  for (;;) {
    const uint64_t job = seen >> kCountBits;
    if (job > g) return limit;
    const uint32_t count = job == g ? static_cast<uint32_t>(seen & kCountMask) : 0;
    if (count >= limit) return limit;
    if (word.compare_exchange_weak(seen, g << kCountBits | (count + 1), order, std::memory_order_relaxed))
      return count;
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
  CShare& state = shares_[static_cast<size_t>(share)];
  for (;;) {
    // A take in job g proves g under way: its task is the one published.
    const uint32_t part = AddIn(state.next, g, size, std::memory_order_acquire);
    if (part >= size) return;
    function_(context_, first + static_cast<int32_t>(part));
    AddIn(state.done, g, size, std::memory_order_release);
  }
}

void CSpinTeam::RunParts(int32_t share, uint64_t g, int32_t parts, int32_t reach) {
  for (int32_t k = 0; k <= std::min(reach, threads_ - 1); ++k) RunShare((share + k) % threads_, g, parts);
}

void CSpinTeam::RunJob(int32_t parts) {
  const uint64_t g = ++jobs_;
  // The release makes function_ and context_ visible to every member that
  // sees this job. Every part of the job before has returned.
  job_.store(g << kCountBits | static_cast<uint64_t>(parts), std::memory_order_release);
  RunParts(0, g, parts, threads_ - 1);
  // Every part is taken: wait for those still running elsewhere.
  for (int32_t share = 0; share < threads_; ++share) {
    const uint32_t size = static_cast<uint32_t>(int64_t{parts} * (share + 1) / threads_ -
                                                int64_t{parts} * share / threads_);
    if (size == 0) continue;
    const std::atomic<uint64_t>& done = shares_[static_cast<size_t>(share)].done;
    for (int32_t round = 0; CountIn(done.load(std::memory_order_acquire), g) != size; ++round) {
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
    const uint64_t g = job >> kCountBits;
    if (g != seen) {
      seen = g;
      idle = 0;
      RunParts(share, g, static_cast<int32_t>(job & kCountMask), kMemberReach);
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
