#pragma once
// Small conversions shared by the ensemble tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/vector.h"

inline TVector<int32_t> Ints(std::initializer_list<int32_t> values) {
  TVector<int32_t> v(static_cast<int32_t>(values.size()));
  int32_t i = 0;
  for (int32_t x : values) v[i++] = x;
  return v;
}

inline std::vector<int32_t> ToStd(const TVector<int32_t>& v) {
  return std::vector<int32_t>(v.Data(), v.Data() + v.Size());
}
