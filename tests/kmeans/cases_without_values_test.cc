// Cases may come without any value (the number of variables stays 0): every
// start strategy must then run to the end on them without reading storage
// that is not there (the sanitizer builds check that), every case in group 0.
#include <gtest/gtest.h>

#include "kmeans/kmeans_engine_impl.h"
#include "tests/support/fixtures.h"

namespace {

TEST(CasesWithoutValuesTest, EveryStartEstimates) {
  for (int32_t start = 0; start <= 4; ++start) {
    CKMeansEngineImpl engine;
    engine.SetThreadCount(1);
    for (int32_t c = 1; c <= 6; ++c) engine.AddCase(c, Values({}));
    engine.SetParameters({.minGroups = 1,
                          .maxGroups = 2,
                          .numReplications = 3,
                          .maxIterations = 5,
                          .minGroupSize = 1,
                          .startStrategy = start,
                          .randomSeed = 7});
    std::wstring error;
    ASSERT_EQ(engine.Estimate(nullptr, error), 0) << start << " " << error;
    for (int32_t k = 1; k <= 2; ++k) {
      ASSERT_TRUE(engine.HoldsSolution(k)) << start << " " << k;
      const TVector<int32_t> groups = engine.SolutionMemberships(k);
      ASSERT_EQ(groups.Size(), 6);
      for (int32_t c = 0; c < 6; ++c) EXPECT_EQ(groups[c], 0) << start << " " << k;
    }
  }
}

}  // namespace
