// Every squared-sums kernel the processor supports gives the bits of the one
// distance rule (the sums, and the distances of DistancesToPoint), case by case: over counts that leave every kind of tail,
// on values with ties, signed zeros, huge values that overflow and NaN.
#include "hierarchical/squared_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model/euclidean_distance.h"

namespace {

using Kernel = void (*)(const double*, size_t, int32_t, const double*, int32_t, double*);

TEST(SquaredSumsTest, EveryKernelGivesTheDistanceRulesBits) {
  // Each kernel with whether it gives the square roots (DistancesToPoint*).
  struct CKernel {
    const char* name;
    Kernel kernel;
    bool roots;
  };
  std::vector<CKernel> kernels = {{"sse2", SquaredSumsSse2, false},
                                  {"dispatch", SquaredSumsToPoint, false},
                                  {"sse2 roots", DistancesToPointSse2, true},
                                  {"dispatch roots", DistancesToPoint, true}};
  if (SquaredSumsAvx2Supported())
    kernels.insert(kernels.end(), {{"avx2", SquaredSumsAvx2, false}, {"avx2 roots", DistancesToPointAvx2, true}});
  if (SquaredSumsAvx512Supported())
    kernels.insert(kernels.end(),
                   {{"avx512", SquaredSumsAvx512, false}, {"avx512 roots", DistancesToPointAvx512, true}});
  std::mt19937 engine(11);
  const double specials[] = {0.0, -0.0, 1e200, -1e200, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 0.1, 3.0};
  for (int32_t numVariables : {1, 3, 10}) {
    for (int32_t count : {0, 1, 7, 8, 31, 32, 33, 67}) {
      const size_t stride = static_cast<size_t>(count) + 5;  // a stride wider than the count
      std::vector<double> cols(static_cast<size_t>(numVariables) * stride);
      std::vector<double> point(static_cast<size_t>(numVariables));
      for (double& x : cols)
        x = engine() % 5 == 0 ? specials[engine() % 8] : static_cast<double>(engine() % 7) * 0.25;
      for (double& x : point) x = static_cast<double>(engine() % 7) * 0.25;
      std::vector<double> expected(static_cast<size_t>(count)), roots(static_cast<size_t>(count));
      for (int32_t t = 0; t < count; ++t) {
        std::vector<double> c(static_cast<size_t>(numVariables));
        for (int32_t v = 0; v < numVariables; ++v)
          c[static_cast<size_t>(v)] = cols[static_cast<size_t>(v) * stride + static_cast<size_t>(t)];
        expected[static_cast<size_t>(t)] = SquaredDistanceSum(c.data(), point.data(), numVariables);
        roots[static_cast<size_t>(t)] = EuclideanDistance(c.data(), point.data(), numVariables);
      }
      for (const auto& [name, kernel, root] : kernels) {
        std::vector<double> out(static_cast<size_t>(count) + 1, -7.0);
        kernel(cols.data(), stride, numVariables, point.data(), count, out.data());
        const double* want = root ? roots.data() : expected.data();
        EXPECT_TRUE(count == 0 || std::memcmp(out.data(), want, sizeof(double) * static_cast<size_t>(count)) == 0)
            << name << " " << numVariables << " variables, " << count << " cases";
        EXPECT_EQ(out[static_cast<size_t>(count)], -7.0) << name << ": wrote past the count";
      }
    }
  }
}

}  // namespace
