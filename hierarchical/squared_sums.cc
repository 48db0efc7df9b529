#include "hierarchical/squared_sums.h"

bool SquaredSumsAvx2Supported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}

bool SquaredSumsAvx512Supported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return supported;
}

void SquaredSumsToPoint(const double* cols, size_t stride, int32_t numVariables, const double* point,
                        int32_t count, double* out) {
  if (SquaredSumsAvx512Supported())
    SquaredSumsAvx512(cols, stride, numVariables, point, count, out);
  else if (SquaredSumsAvx2Supported())
    SquaredSumsAvx2(cols, stride, numVariables, point, count, out);
  else
    SquaredSumsSse2(cols, stride, numVariables, point, count, out);
}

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
