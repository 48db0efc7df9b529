#pragma once
// Small helpers to build case lists for the hierarchical tests.
#include <cmath>
#include <random>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"

inline TVector<CCase> MakeCases(const std::vector<std::vector<double>>& rows) {
  TVector<CCase> cases(static_cast<int32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    TVector<double> values(static_cast<int32_t>(rows[i].size()));
    for (size_t v = 0; v < rows[i].size(); ++v) values[static_cast<int32_t>(v)] = rows[i][v];
    cases[static_cast<int32_t>(i)] = CCase(static_cast<int32_t>(i) + 1, values);
  }
  return cases;
}

// n points of dims values: uniform reals in [0, 10), or, with grid, integers
// 0..3 (many exactly equal distances and duplicates).
inline std::vector<std::vector<double>> RandomPoints(unsigned seed, int n, int dims, bool grid) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> uniform(0.0, 10.0);
  std::uniform_int_distribution<int> small(0, 3);
  std::vector<std::vector<double>> points(static_cast<size_t>(n), std::vector<double>(dims));
  for (auto& p : points)
    for (double& x : p) x = grid ? small(engine) : uniform(engine);
  return points;
}
