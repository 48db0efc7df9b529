// Every squared-sums kernel the processor supports gives the bits of the one
// distance rule (the sums, and the distances of DistancesToPoint), case by
// case: over counts that leave every kind of tail, on values with ties,
// signed zeros, huge values that overflow and NaN. The fused kernels give the
// answers of the keys computed one by one and scanned in slot order, for
// one point or several at once.
#include "hierarchical/squared_sums.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hierarchical/linkage_policies.h"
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

// The keys from point to the slots of cols one by one, by the distance rule
// and the linkages' own key functions.
std::vector<double> KeysOneByOne(const std::vector<double>& cols, size_t stride, int32_t numVariables,
                                 const double* point, const std::vector<double>& sizes, double sizeA,
                                 EKeyRule rule) {
  std::vector<double> keys(sizes.size());
  for (size_t t = 0; t < sizes.size(); ++t) {
    std::vector<double> c(static_cast<size_t>(numVariables));
    for (int32_t v = 0; v < numVariables; ++v) c[static_cast<size_t>(v)] = cols[static_cast<size_t>(v) * stride + t];
    const double sum = SquaredDistanceSum(c.data(), point, numVariables);
    keys[t] = sizes[t] == 0.0                ? std::numeric_limits<double>::infinity()
              : rule == EKeyRule::kWard ? CWardLinkage::KeyFromSum(sum, sizeA, sizes[t])
                                        : sum;
  }
  return keys;
}

// The scan: the first key below every earlier one, from +infinity; then the
// smallest key above it.
CNearestKey Scanned(const std::vector<double>& keys) {
  const double inf = std::numeric_limits<double>::infinity();
  CNearestKey want{inf, -1, inf};
  for (size_t t = 0; t < keys.size(); ++t)
    if (keys[t] < want.key) {
      want.key = keys[t];
      want.at = static_cast<int32_t>(t);
    }
  if (want.at >= 0)
    for (double key : keys)
      if (key > want.key && key < want.above) want.above = key;
  return want;
}

using RowsKernel = void (*)(const double*, size_t, int32_t, const double* const*, const double*, double, EKeyRule,
                      int32_t, CNearestKey*);
using Nearest = CNearestKey (*)(const double*, size_t, int32_t, const double*, const double*, double,
                                EKeyRule, int32_t);
using Within = int32_t (*)(const double*, size_t, int32_t, const double*, const double*, double, EKeyRule,
                           int32_t, const double*, const int32_t*, int32_t*, double*);

TEST(SquaredSumsTest, FusedKernelsGiveTheAnswersOfTheKeysScannedInOrder) {
  struct CFused {
    const char* name;
    Nearest nearest;
    Within within;
    RowsKernel rows;
  };
  std::vector<CFused> kernels = {{"sse2", NearestKeySse2, KeysWithinLimitsSse2, NearestKeysOfRowsSse2},
                                 {"dispatch", NearestKey, KeysWithinLimits, NearestKeysOfRows}};
  if (SquaredSumsAvx2Supported())
    kernels.push_back({"avx2", NearestKeyAvx2, KeysWithinLimitsAvx2, NearestKeysOfRowsAvx2});
  if (SquaredSumsAvx512Supported())
    kernels.push_back({"avx512", NearestKeyAvx512, KeysWithinLimitsAvx512, NearestKeysOfRowsAvx512});
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, 1e200, -1e200, std::numeric_limits<double>::quiet_NaN(), inf, 0.1, 3.0};
  std::mt19937 engine(23);
  // Values: 0 on a grid of quarters (many equal keys), 1 with special values
  // among them, 2 every case equal (every key ties).
  for (int32_t values : {0, 1, 2})
    for (int32_t numVariables : {1, 3, 10})
      for (int32_t count : {0, 1, 7, 8, 31, 32, 33, 67, 130})
        for (EKeyRule rule : {EKeyRule::kSum, EKeyRule::kWard}) {
          const size_t stride = static_cast<size_t>(count) + 3;
          std::vector<double> cols(static_cast<size_t>(numVariables) * stride), point(static_cast<size_t>(numVariables));
          for (double& x : cols)
            x = values == 2   ? 0.5
                : values == 1 && engine() % 6 == 0 ? specials[engine() % 8]
                                                  : static_cast<double>(engine() % 5) * 0.25;
          for (double& x : point) x = static_cast<double>(engine() % 5) * 0.25;
          // Sizes: some slots dead (0), most small, a few large.
          std::vector<double> sizes(static_cast<size_t>(count));
          for (double& size : sizes) size = engine() % 5 == 0 ? 0.0 : engine() % 9 == 0 ? 1e6 : 1.0 + engine() % 4;
          const double sizeA = 1.0 + engine() % 3;
          const std::vector<double> keys = KeysOneByOne(cols, stride, numVariables, point.data(), sizes, sizeA, rule);
          const CNearestKey want = Scanned(keys);
          // More points for the kernel of several rows (the first is point).
          std::vector<std::vector<double>> points(kNearestRows, point);
          for (size_t r = 1; r < points.size(); ++r)
            for (double& x : points[r]) x = static_cast<double>(engine() % 5) * 0.25;
          const double* rowPoints[kNearestRows];
          CNearestKey wantRows[kNearestRows];
          for (int32_t r = 0; r < kNearestRows; ++r) {
            rowPoints[r] = points[static_cast<size_t>(r)].data();
            wantRows[r] = Scanned(KeysOneByOne(cols, stride, numVariables, rowPoints[r], sizes, sizeA, rule));
          }
          // Limits by position through a shuffled map: infinite, zero, and
          // roots of keys that occur (a key exactly at its limit passes).
          std::vector<int32_t> positions(static_cast<size_t>(count));
          std::vector<double> limits(static_cast<size_t>(count) + 1);
          for (int32_t t = 0; t < count; ++t) positions[static_cast<size_t>(t)] = (t * 7 + 3) % (count + 1);
          for (double& limit : limits) {
            const uint32_t pick = engine() % 4;
            limit = pick == 0 ? inf : pick == 1 ? 0.0 : std::sqrt(count > 0 ? keys[engine() % static_cast<uint32_t>(count)] : 1.0);
          }
          std::vector<int32_t> wantSlots;
          std::vector<double> wantKeys;
          for (int32_t t = 0; t < count; ++t) {
            const double limit = limits[static_cast<size_t>(positions[static_cast<size_t>(t)])];
            const double key = keys[static_cast<size_t>(t)];
            if (sizes[static_cast<size_t>(t)] == 0.0 || key > limit * limit * (1.0 + 0x1p-49)) continue;
            wantSlots.push_back(t);
            wantKeys.push_back(key);
          }
          for (const auto& [name, nearest, within, rows] : kernels) {
            const std::string where = std::string(name) + ", values " + std::to_string(values) + ", " +
                                      std::to_string(numVariables) + " variables, " + std::to_string(count) +
                                      " slots, rule " + std::to_string(static_cast<int>(rule));
            const CNearestKey got =
                nearest(cols.data(), stride, numVariables, point.data(), sizes.data(), sizeA, rule, count);
            EXPECT_EQ(got.at, want.at) << where;
            EXPECT_EQ(std::memcmp(&got.key, &want.key, sizeof got.key), 0) << where << ": " << got.key;
            if (want.at >= 0) {
              EXPECT_EQ(got.above, want.above) << where;
            }
            CNearestKey gotRows[kNearestRows];
            rows(cols.data(), stride, numVariables, rowPoints, sizes.data(), sizeA, rule, count, gotRows);
            for (int32_t r = 0; r < kNearestRows; ++r) {
              EXPECT_EQ(gotRows[r].at, wantRows[r].at) << where << ", row " << r;
              EXPECT_EQ(std::memcmp(&gotRows[r].key, &wantRows[r].key, sizeof(double)), 0) << where << ", row " << r;
              if (wantRows[r].at >= 0) {
                EXPECT_EQ(gotRows[r].above, wantRows[r].above) << where << ", row " << r;
              }
            }
            std::vector<int32_t> slots(static_cast<size_t>(count) + 1, -7);
            std::vector<double> found(static_cast<size_t>(count) + 1, -7.0);
            const int32_t passed = within(cols.data(), stride, numVariables, point.data(), sizes.data(), sizeA, rule,
                                          count, limits.data(), positions.data(), slots.data(), found.data());
            ASSERT_EQ(passed, static_cast<int32_t>(wantSlots.size())) << where;
            slots.resize(static_cast<size_t>(passed));
            found.resize(static_cast<size_t>(passed));
            EXPECT_EQ(slots, wantSlots) << where;
            EXPECT_TRUE(passed == 0 || std::memcmp(found.data(), wantKeys.data(), sizeof(double) * found.size()) == 0)
                << where;
          }
        }
}

// The first least value below DBL_MAX, as the plain scan finds it, by every
// kernel, alone and with offsets of 0.0 and +infinity (the value counts only
// where its offset is 0.0): over lengths that leave every kind of tail, on
// few distinct values (ties across lanes and tiles) mixed with NaN,
// infinity, DBL_MAX and signed zeros, and on rows where nothing qualifies.
TEST(SquaredSumsTest, EveryKernelFindsTheFirstLeast) {
  using Least = int32_t (*)(const double*, int32_t);
  using LeastOffset = int32_t (*)(const double*, const double*, int32_t);
  struct CKernel {
    const char* name;
    Least least;
    LeastOffset offset;
  };
  std::vector<CKernel> kernels = {{"sse2", FirstLeastSse2, FirstLeastOffsetSse2},
                                  {"dispatch", FirstLeast, FirstLeastOffset}};
  if (SquaredSumsAvx2Supported()) kernels.push_back({"avx2", FirstLeastAvx2, FirstLeastOffsetAvx2});
  if (SquaredSumsAvx512Supported()) kernels.push_back({"avx512", FirstLeastAvx512, FirstLeastOffsetAvx512});
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0, -0.0, nan, inf, DBL_MAX, -inf, 1.0, 2.0};
  std::mt19937 engine(12);
  for (int32_t count : {0, 1, 2, 7, 8, 15, 16, 31, 32, 33, 63, 64, 65, 100, 1000}) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<double> values(static_cast<size_t>(count)), offsets(static_cast<size_t>(count));
      for (double& x : values) {
        switch (trial % 4) {
          case 0: x = static_cast<double>(engine() % 3); break;                     // ties
          case 1: x = specials[engine() % 8]; break;                                // specials
          case 2: x = engine() % 4 == 0 ? nan : (engine() % 2 ? inf : DBL_MAX); break;  // none
          default: x = engine() % 6 == 0 ? specials[engine() % 6] : 1.0 + engine() % 50; break;
        }
      }
      for (double& o : offsets) o = engine() % 3 == 0 ? inf : 0.0;
      // The plain scans, of all values and of those whose offset is 0.0.
      double best = DBL_MAX, bestKept = DBL_MAX;
      int32_t want = count, wantKept = count;
      for (int32_t t = 0; t < count; ++t) {
        const double x = values[static_cast<size_t>(t)];
        if (x < best) {
          best = x;
          want = t;
        }
        if (offsets[static_cast<size_t>(t)] == 0.0 && x < bestKept) {
          bestKept = x;
          wantKept = t;
        }
      }
      for (const CKernel& k : kernels) {
        EXPECT_EQ(k.least(values.data(), count), want) << k.name << ", " << count << " values, trial " << trial;
        EXPECT_EQ(k.offset(values.data(), offsets.data(), count), wantKept)
            << k.name << " with offsets, " << count << " values, trial " << trial;
      }
    }
  }
}

}  // namespace
