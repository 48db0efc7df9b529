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

// The kernels behind it, one per instruction set; SquaredSumsToPoint calls
// the widest the processor supports. The AVX2 and AVX-512 ones REQUIRE that
// support (the tests compare every supported kernel with the others).
void SquaredSumsSse2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     int32_t count, double* out);
void SquaredSumsAvx2(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     int32_t count, double* out);
void SquaredSumsAvx512(const double* cols, size_t stride, int32_t numVariables, const double* point,
                       int32_t count, double* out);
bool SquaredSumsAvx2Supported();
bool SquaredSumsAvx512Supported();
