/*
 * Picks, at run time, which instruction set's kernel does each squared-sum, key and minimum
 * search. Every entry point asks the two support checks, widest first, and passes its arguments
 * unchanged to the AVX-512, AVX2 or SSE2 variant. The checks cache their answers, so one process
 * keeps to one kernel width throughout.
 */
#include "hierarchical/squared_sums.h"

bool SquaredSumsAvx2Supported() {
  // The static local is initialised once, even when several threads arrive together; later calls
  // only read the stored flag.
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}

bool SquaredSumsAvx512Supported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    // Only the AVX-512 foundation subset is tested, so the AVX-512 kernels may use no other
    // extension.
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return supported;
}

void SquaredSumsToPoint(const double* cols, size_t stride, int32_t numVariables, const double* point,
                        int32_t count, double* out) {
  // The order matters: a processor with AVX-512 also has AVX2, so testing AVX2 first would leave
  // the wider kernel unreached. SSE2 needs no test because every x86-64 processor has it.
  if (SquaredSumsAvx512Supported())
    SquaredSumsAvx512(cols, stride, numVariables, point, count, out);
  else if (SquaredSumsAvx2Supported())
    SquaredSumsAvx2(cols, stride, numVariables, point, count, out);
  else
    SquaredSumsSse2(cols, stride, numVariables, point, count, out);
}

// For example, sizeA 2, size 3 and sum 5 give 2 * 2 * 3 / 5 * 5 = 12.
void WardKeys(const double* sums, const double* sizes, double sizeA, int32_t count, double* out) {
  if (SquaredSumsAvx512Supported())
    WardKeysAvx512(sums, sizes, sizeA, count, out);
  else if (SquaredSumsAvx2Supported())
    WardKeysAvx2(sums, sizes, sizeA, count, out);
  else
    WardKeysSse2(sums, sizes, sizeA, count, out);
}

void DistancesToPoint(const double* cols, size_t stride, int32_t numVariables, const double* point,
                      int32_t count, double* out) {
  if (SquaredSumsAvx512Supported())
    DistancesToPointAvx512(cols, stride, numVariables, point, count, out);
  else if (SquaredSumsAvx2Supported())
    DistancesToPointAvx2(cols, stride, numVariables, point, count, out);
  else
    DistancesToPointSse2(cols, stride, numVariables, point, count, out);
}

// Keys 5, 3, 3, 7 give key 3, at 1 and above 5: the repeated 3 is ignored.
CNearestKey NearestKey(const double* cols, size_t stride, int32_t numVariables, const double* point,
                       const double* sizes, double sizeA, EKeyRule rule, int32_t count) {
  if (SquaredSumsAvx512Supported())
    return NearestKeyAvx512(cols, stride, numVariables, point, sizes, sizeA, rule, count);
  if (SquaredSumsAvx2Supported())
    return NearestKeyAvx2(cols, stride, numVariables, point, sizes, sizeA, rule, count);
  return NearestKeySse2(cols, stride, numVariables, point, sizes, sizeA, rule, count);
}

// A NaN key is kept, since it is not above its limit. positions must hold valid indices even for
// slots of size 0, because limits are gathered before sizes are tested.
int32_t KeysWithinLimits(const double* cols, size_t stride, int32_t numVariables, const double* point,
                         const double* sizes, double sizeA, EKeyRule rule, int32_t count,
                         const double* limits, const int32_t* positions, int32_t* slots, double* keys) {
  if (SquaredSumsAvx512Supported())
    return KeysWithinLimitsAvx512(cols, stride, numVariables, point, sizes, sizeA, rule, count, limits,
                                  positions, slots, keys);
  if (SquaredSumsAvx2Supported())
    return KeysWithinLimitsAvx2(cols, stride, numVariables, point, sizes, sizeA, rule, count, limits,
                                positions, slots, keys);
  return KeysWithinLimitsSse2(cols, stride, numVariables, point, sizes, sizeA, rule, count, limits,
                              positions, slots, keys);
}

// An empty range answers 0, which equals count and so means none.
int32_t FirstLeast(const double* values, int32_t count) {
  if (SquaredSumsAvx512Supported()) return FirstLeastAvx512(values, count);
  if (SquaredSumsAvx2Supported()) return FirstLeastAvx2(values, count);
  return FirstLeastSse2(values, count);
}

// Values 1, 5, 3 with offsets +infinity, 0, 0 answer 2.
int32_t FirstLeastOffset(const double* values, const double* offsets, int32_t count) {
  if (SquaredSumsAvx512Supported()) return FirstLeastOffsetAvx512(values, offsets, count);
  if (SquaredSumsAvx2Supported()) return FirstLeastOffsetAvx2(values, offsets, count);
  return FirstLeastOffsetSse2(values, offsets, count);
}

// points and results must each have kNearestRows entries, as all rows are computed whatever count
// is.
void NearestKeysOfRows(const double* cols, size_t stride, int32_t numVariables, const double* const* points,
                       const double* sizes, double sizeA, EKeyRule rule, int32_t count, CNearestKey* results) {
  if (SquaredSumsAvx512Supported())
    NearestKeysOfRowsAvx512(cols, stride, numVariables, points, sizes, sizeA, rule, count, results);
  else if (SquaredSumsAvx2Supported())
    NearestKeysOfRowsAvx2(cols, stride, numVariables, points, sizes, sizeA, rule, count, results);
  else
    NearestKeysOfRowsSse2(cols, stride, numVariables, points, sizes, sizeA, rule, count, results);
}
