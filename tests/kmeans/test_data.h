#pragma once
// Small hand-made data sets for the k-means tests.
#include <initializer_list>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"
#include "tests/support/fixtures.h"

// Cases numbered 1, 2, ... with the given rows of values.
inline TVector<CCase> Cases(std::initializer_list<std::initializer_list<double>> rows) {
  TVector<CCase> cases(static_cast<int32_t>(rows.size()));
  int32_t i = 0;
  for (const auto& row : rows) {
    cases[i] = CCase(i + 1, Values(row));
    ++i;
  }
  return cases;
}

// Points (group means, centres) numbered 0, 1, ... by group.
inline TVector<CCase> Points(std::initializer_list<std::initializer_list<double>> rows) {
  TVector<CCase> points = Cases(rows);
  for (int32_t g = 0; g < points.Size(); ++g) points[g] = CCase(g, points[g].Variables());
  return points;
}

inline std::vector<double> FirstValues(const TVector<CCase>& points) {
  std::vector<double> values;
  for (int32_t g = 0; g < points.Size(); ++g) values.push_back(points[g].Variables()[0]);
  return values;
}
