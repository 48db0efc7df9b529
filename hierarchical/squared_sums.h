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
bool SquaredSumsAvx2Supported();
bool SquaredSumsAvx512Supported();
