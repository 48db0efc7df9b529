#pragma once
// Small conversions shared by the ensemble tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/vector.h"
#include "tests/support/fixtures.h"

inline std::vector<int32_t> ToStd(const TVector<int32_t>& v) {
  return std::vector<int32_t>(v.Data(), v.Data() + v.Size());
}
