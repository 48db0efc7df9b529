#pragma once
// Loads the shared fixture's data sets into an engine used directly (not
// through Orvane.dll): any engine with SetVariableLabels and AddCase.
#include <string>
#include <vector>

#include "foundation/vector.h"
#include "tests/component/report_fixture.h"

// The small fixture: kFixtureCases under kFixtureLabels.
template <typename Engine>
void FillFixture(Engine& engine) {
  engine.SetVariableLabels(std::vector<std::wstring>(kFixtureLabels, kFixtureLabels + kFixtureNumVariables));
  for (const CFixtureCase& c : kFixtureCases) {
    TVector<double> values(kFixtureNumVariables);
    for (int v = 0; v < kFixtureNumVariables; ++v) values[v] = c.values[v];
    engine.AddCase(c.number, values);
  }
}

// The larger fixture: kLargeFixtureNumCases cases numbered from 1.
template <typename Engine>
void FillLargeFixture(Engine& engine) {
  engine.SetVariableLabels(
      std::vector<std::wstring>(kLargeFixtureLabels, kLargeFixtureLabels + kLargeFixtureNumVariables));
  for (int i = 0; i < kLargeFixtureNumCases; ++i) {
    TVector<double> values(kLargeFixtureNumVariables);
    LargeFixtureValues(i, values.Data());
    engine.AddCase(i + 1, values);
  }
}

// The grid: kGridNumCases cases under kFixtureLabels, numbered by GridCaseNumber.
template <typename Engine>
void FillGridFixture(Engine& engine) {
  engine.SetVariableLabels(std::vector<std::wstring>(kFixtureLabels, kFixtureLabels + kFixtureNumVariables));
  for (int i = 0; i < kGridNumCases; ++i) {
    TVector<double> values(kFixtureNumVariables);
    for (int v = 0; v < kFixtureNumVariables; ++v) values[v] = GridValue(i, v);
    engine.AddCase(GridCaseNumber(i), values);
  }
}
