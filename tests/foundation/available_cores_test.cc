/*
 * Checks that a CPU quota divided by its period rounds up to whole cores, and that a missing or
 * malformed limit gives no value. On Linux it also checks that the core count respects the
 * scheduler's affinity mask.
 */
#include "foundation/available_cores.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

TEST(AvailableCores, CgroupLimitsRoundUpAndNoLimitIsNone) {
  struct CCase {
    const char* cpuMax;
    std::optional<int32_t> cores;
  };
  const CCase cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2}, {"150000 100000", 2},
      {"50000 100000", 1},            {"garbage", std::nullopt}, {"", std::nullopt},
      {"-1 100000", std::nullopt},    {"100000 0", std::nullopt},
  };
  for (const CCase& c : cases) EXPECT_EQ(CoresOfCpuMax(c.cpuMax), c.cores) << c.cpuMax;
  EXPECT_EQ(CoresOfCfsQuota(-1, 100000), std::nullopt);
  EXPECT_EQ(CoresOfCfsQuota(250000, 100000), 3);
}

#if defined(__linux__)
TEST(AvailableCores, FollowTheAffinityMask) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_LE(AvailableCores(), CPU_COUNT(&mask));
  int first = 0;
  while (!CPU_ISSET(first, &mask)) ++first;
  // In a child, so that the test process keeps its mask: one core allowed.
  const pid_t child = fork();
  // The child reports only through its exit status: 0 for a count of one, 1 for another count, 2
  // if the mask could not be set. _exit skips the exit handlers and stream flushing inherited from
  // the test process.
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    _exit(AvailableCores() == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
