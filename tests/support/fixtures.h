#pragma once
// Small builders for test fixtures: vectors written as brace lists.
#include <cstdint>
#include <initializer_list>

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
