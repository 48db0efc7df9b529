#pragma once
// The one Euclidean distance rule of the engines: the sum of the squared
// differences, accumulated from 0.0 in variable order 0, 1, ..., n-1 (never
// reordered, never fused), and its square root. Every place that measures
// the distance between two points uses these, so that a fast path and its
// reference compute the same bits.
#include <cmath>
#include <cstdint>

// The sum over v = 0..n-1, in that order, of (a[v] - b[v]) squared.
inline double SquaredDistanceSum(const double* a, const double* b, int32_t n) {
  double sum = 0.0;
  for (int32_t v = 0; v < n; ++v) {
    const double d = a[v] - b[v];
    sum += d * d;
  }
  return sum;
}

// The square root of SquaredDistanceSum: 0 when every difference is 0.
inline double EuclideanDistance(const double* a, const double* b, int32_t n) {
  return std::sqrt(SquaredDistanceSum(a, b, n));
}
