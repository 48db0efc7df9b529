#pragma once
// Small builders for test fixtures: vectors written as brace lists.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/vector.h"

template <typename T>
TVector<T> VectorOf(std::initializer_list<T> values) {
  TVector<T> v(static_cast<int32_t>(values.size()));
  int32_t i = 0;
  for (const T& x : values) v[i++] = x;
  return v;
}

inline TVector<double> Values(std::initializer_list<double> values) { return VectorOf(values); }
inline TVector<int32_t> Ints(std::initializer_list<int32_t> values) { return VectorOf(values); }

// The elements of v as a std::vector, for comparisons with brace lists.
template <typename T>
std::vector<T> ToStd(const TVector<T>& v) {
  return std::vector<T>(v.Data(), v.Data() + v.Size());
}
