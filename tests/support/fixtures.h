#pragma once
// Small builders for test fixtures: vectors written as brace lists.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"
#include "model/case_matrix.h"

template <typename T>
TVector<T> VectorOf(std::initializer_list<T> values) {
  TVector<T> v(static_cast<int32_t>(values.size()));
  int32_t i = 0;
  for (const T& x : values) v[i++] = x;
  return v;
}

inline TVector<double> Values(std::initializer_list<double> values) { return VectorOf(values); }
inline TVector<int32_t> Ints(std::initializer_list<int32_t> values) { return VectorOf(values); }

// numCases rows of numVariables values in 0.0 .. 99.9 (tenths), row by row
// from the linear congruential sequence state = state * 1103515245 + 12345
// started at seed: reproducible data that no generator under test makes.
inline std::vector<TVector<double>> CongruentialRows(uint32_t seed, int32_t numCases,
                                                     int32_t numVariables) {
  std::vector<TVector<double>> rows;
  uint32_t state = seed;
  for (int32_t i = 0; i < numCases; ++i) {
    TVector<double> values(numVariables);
    for (int32_t v = 0; v < numVariables; ++v) {
      state = state * 1103515245u + 12345u;
      values[v] = static_cast<double>((state >> 8) % 1000) / 10.0;
    }
    rows.push_back(values);
  }
  return rows;
}

// The elements of v as a std::vector, for comparisons with brace lists.
template <typename T>
std::vector<T> ToStd(const TVector<T>& v) {
  return std::vector<T>(v.Data(), v.Data() + v.Size());
}

// The same cases as the flat case matrix the runs and starts read (its own copy).
inline CCaseMatrix Rows(const TVector<CCase>& cases) {
  CCaseMatrix rows;
  rows.Assign(cases, cases.Size(), cases.Size() > 0 ? cases[0].NumVariables() : 0);
  return rows;
}
