// The thread pool's queue under load: background jobs of long parts, a
// second background job behind them, and short blocking jobs from the
// calling thread in between, as the k-means rows in flight use it. Each part
// writes only its own slots, so every result is known; `make test` runs this
// program under ThreadSanitizer too, which checks the hand-overs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/thread_pool.h"

namespace {

// A few thousand steps of arithmetic that the compiler cannot drop.
uint64_t Work(int32_t seed, int32_t steps) {
  uint64_t x = static_cast<uint64_t>(seed);
  for (int32_t i = 0; i < steps; ++i) x = (x * 6364136223846793005ULL + 1442695040888963407ULL) >> 1;
  return x;
}

TEST(ThreadPoolJobsTest, BackgroundAndBlockingJobsInterleave) {
  for (int32_t threads : {2, 3, 8}) {
    CThreadPool pool(threads);
    for (int32_t round = 0; round < 20; ++round) {
      std::vector<uint64_t> first(40), second(40), blocking(64);
      CPoolJob a, b;
      a.Start(pool, 40, [&](int32_t p) { first[static_cast<size_t>(p)] = Work(p, 20000); });
      b.Start(pool, 40, [&](int32_t p) { second[static_cast<size_t>(p)] = Work(p + 100, 5000); });
      pool.Run(64, [&](int32_t p) { blocking[static_cast<size_t>(p)] = Work(p + 200, 500); });
      a.Wait();
      if (round % 2 == 0) pool.Run(64, [&](int32_t p) { blocking[static_cast<size_t>(p)] += 1; });
      if (round % 3 == 0)
        b.Abandon();
      else
        b.Wait();
      for (int32_t p = 0; p < 40; ++p) EXPECT_EQ(first[static_cast<size_t>(p)], Work(p, 20000));
      if (round % 3 != 0) {
        for (int32_t p = 0; p < 40; ++p) EXPECT_EQ(second[static_cast<size_t>(p)], Work(p + 100, 5000));
      }
      for (int32_t p = 0; p < 64; ++p)
        EXPECT_EQ(blocking[static_cast<size_t>(p)], Work(p + 200, 500) + (round % 2 == 0 ? 1 : 0));
    }
  }
}

}  // namespace
