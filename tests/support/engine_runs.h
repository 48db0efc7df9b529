#pragma once
// Whole estimations of the three engines on one data set with fixed
// parameters, a fixed clock and a recording window, reduced to what a host
// sees: the status, the error text, the report, the status lines and every
// stored solution. Two runs of the same engine on the same data must give
// equal outcomes, whatever the thread or the process's locale.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/clock.h"

enum class EEngineKind { kKMeans, kHierarchical, kEnsemble };

struct CEngineOutcome {
  int32_t status = 0;
  std::wstring errorText;
  std::wstring report;
  std::vector<std::wstring> statusLines;
  // Per stored solution: the bits of its means and its memberships, as one text.
  std::wstring solutions;

  bool operator==(const CEngineOutcome&) const = default;
};

// Deterministic data: numCases rows of numVariables values with two decimals
// drawn around a few centres, so that the reports hold fractional numbers.
std::vector<std::vector<double>> SampleRows(int32_t numCases, int32_t numVariables, uint32_t seed);

// Runs one estimation of kind on rows (case numbers 1, 2, ...) for 2 to 5
// groups with seed 11; the ensemble composes k-means and hierarchical runs.
// The clock defaults to a fixed one.
CEngineOutcome RunEngine(EEngineKind kind, const std::vector<std::vector<double>>& rows,
                         const IClock* clock = nullptr);
