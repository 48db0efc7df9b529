#pragma once
// The squared distance sums from one point to many cases at once, for the
// spanning tree of single linkage. The cases are held variable-major
// (column v of case t at cols[v * stride + t]); each case's sum runs over the
// variables in order from 0.0, exactly as SquaredDistanceSum
// (model/euclidean_distance.h) computes it, so every kernel gives its bits:
// the vectors run across cases, never across the terms of one sum.
#include <cstddef>
#include <cstdint>

// out[t] = the squared distance sum of point and case t, 0 <= t < count.
void SquaredSumsToPoint(const double* cols, size_t stride, int32_t numVariables, const double* point,
                        int32_t count, double* out);

// The Euclidean distances themselves: out[t] = the square root of the
// squared distance sum of point and case t, as EuclideanDistance gives it.
void DistancesToPoint(const double* cols, size_t stride, int32_t numVariables, const double* point,
                      int32_t count, double* out);

// Ward's keys (CWardLinkage::KeyFromSum) of a cluster of size sizeA and the
// clusters of sizes[t] at squared sums sums[t]: out[t] = 2 sizeA sizes[t] /
// (sizeA + sizes[t]) * sums[t], evaluated in that order, or +infinity where
// sizes[t] is 0 (a slot no cluster holds). out may be sums.
void WardKeys(const double* sums, const double* sizes, double sizeA, int32_t count, double* out);

// The rule that turns a squared sum into the key the mean linkages compare:
// the sum itself (the distance between means, CCentroidLinkage) or Ward's key
// (as WardKeys). Either way a slot of size 0 has the key +infinity.
enum class EKeyRule : int32_t { kSum, kWard };

// The first strict minimum of the keys from point, the mean of a cluster of
// size sizeA, to the slots 0..count-1 of sizes[t], in one pass that writes
// nothing: the same answer as SquaredSumsToPoint, then the key rule, then a
// scan for the first key below every earlier one starting at +infinity (NaN is
// never below anything).
struct CNearestKey {
  double key;    // the smallest key; +infinity when no key is below it
  int32_t at;    // the first slot with that key; -1 when none
  double above;  // the smallest key strictly above key; +infinity when none
};
CNearestKey NearestKey(const double* cols, size_t stride, int32_t numVariables, const double* point,
                       const double* sizes, double sizeA, EKeyRule rule, int32_t count);

// NearestKey for kNearestRows points at once, the means of clusters of one
// size sizeA, against the same slots: results[r] = NearestKey(..., points[r],
// ...), each slot's values read once for all of them.
constexpr int32_t kNearestRows = 4;
void NearestKeysOfRows(const double* cols, size_t stride, int32_t numVariables, const double* const* points,
                       const double* sizes, double sizeA, EKeyRule rule, int32_t count, CNearestKey* results);

// The slots whose keys (as NearestKey computes them) may be within a limit: t
// with sizes[t] != 0 and not key > limit * limit * (1 + 2^-49), limit =
// limits[positions[t]]. Writes those t in ascending order to slots and their
// keys to keys (each with room for count), and answers how many there are.
int32_t KeysWithinLimits(const double* cols, size_t stride, int32_t numVariables, const double* point,
                         const double* sizes, double sizeA, EKeyRule rule, int32_t count,
                         const double* limits, const int32_t* positions, int32_t* slots, double* keys);

// The position of the first least of values[0..count-1] among those below
// the largest finite double, count when none is: the scan
//   best = DBL_MAX; for t: if (values[t] < best) { best = values[t]; found = t; }
// so NaN, infinity and DBL_MAX itself never qualify, and of equal values
// (0.0 and -0.0 included) the first wins. The lanes of a vector each keep
// their own first minimum and the earliest of the equal least is taken.
int32_t FirstLeast(const double* values, int32_t count);
// The same of the sums values[t] + offsets[t]. With offsets of 0.0 and
// +infinity only, that is the first least of the values whose offset is 0.0
// (a value plus 0.0 compares as the value; plus infinity it never
// qualifies): how the rows of a distance matrix leave out the clusters that
// are gone without writing into their columns.
int32_t FirstLeastOffset(const double* values, const double* offsets, int32_t count);

// The kernels behind them, one per instruction set; SquaredSumsToPoint calls
// the widest the processor supports. The AVX2 and AVX-512 ones REQUIRE that
// support (the tests compare every supported kernel with the others).
void SquaredSumsSse2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     int32_t count, double* out);
void SquaredSumsAvx2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     int32_t count, double* out);
void SquaredSumsAvx512(const double* cols, size_t stride, int32_t numVariables, const double* point,
                       int32_t count, double* out);
void DistancesToPointSse2(const double* cols, size_t stride, int32_t numVariables,
                          const double* point, int32_t count, double* out);
void DistancesToPointAvx2(const double* cols, size_t stride, int32_t numVariables,
                          const double* point, int32_t count, double* out);
void DistancesToPointAvx512(const double* cols, size_t stride, int32_t numVariables,
                            const double* point, int32_t count, double* out);
void WardKeysSse2(const double* sums, const double* sizes, double sizeA, int32_t count, double* out);
void WardKeysAvx2(const double* sums, const double* sizes, double sizeA, int32_t count, double* out);
void WardKeysAvx512(const double* sums, const double* sizes, double sizeA, int32_t count, double* out);
CNearestKey NearestKeySse2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                           const double* sizes, double sizeA, EKeyRule rule, int32_t count);
CNearestKey NearestKeyAvx2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                           const double* sizes, double sizeA, EKeyRule rule, int32_t count);
CNearestKey NearestKeyAvx512(const double* cols, size_t stride, int32_t numVariables, const double* point,
                             const double* sizes, double sizeA, EKeyRule rule, int32_t count);
void NearestKeysOfRowsSse2(const double* cols, size_t stride, int32_t numVariables,
                           const double* const* points, const double* sizes, double sizeA, EKeyRule rule,
                           int32_t count, CNearestKey* results);
void NearestKeysOfRowsAvx2(const double* cols, size_t stride, int32_t numVariables,
                           const double* const* points, const double* sizes, double sizeA, EKeyRule rule,
                           int32_t count, CNearestKey* results);
void NearestKeysOfRowsAvx512(const double* cols, size_t stride, int32_t numVariables,
                             const double* const* points, const double* sizes, double sizeA, EKeyRule rule,
                             int32_t count, CNearestKey* results);
int32_t KeysWithinLimitsSse2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                             const double* sizes, double sizeA, EKeyRule rule, int32_t count,
                             const double* limits, const int32_t* positions, int32_t* slots, double* keys);
int32_t KeysWithinLimitsAvx2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                             const double* sizes, double sizeA, EKeyRule rule, int32_t count,
                             const double* limits, const int32_t* positions, int32_t* slots, double* keys);
int32_t KeysWithinLimitsAvx512(const double* cols, size_t stride, int32_t numVariables,
                               const double* point, const double* sizes, double sizeA, EKeyRule rule,
                               int32_t count, const double* limits, const int32_t* positions,
                               int32_t* slots, double* keys);
int32_t FirstLeastSse2(const double* values, int32_t count);
int32_t FirstLeastAvx2(const double* values, int32_t count);
int32_t FirstLeastAvx512(const double* values, int32_t count);
int32_t FirstLeastOffsetSse2(const double* values, const double* offsets, int32_t count);
int32_t FirstLeastOffsetAvx2(const double* values, const double* offsets, int32_t count);
int32_t FirstLeastOffsetAvx512(const double* values, const double* offsets, int32_t count);
bool SquaredSumsAvx2Supported();
bool SquaredSumsAvx512Supported();
