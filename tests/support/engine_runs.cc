/*
 * Runs one of three clustering engines on a table of rows and flattens the outcome into a status
 * and texts, so that two runs can be compared by plain equality. RunEngine builds the engine,
 * loads the rows, sets the parameters and hands over to Run, which estimates against a recording
 * window and then reads the solutions back. SampleRows supplies repeatable input. Each call has
 * its own engine and window, so nothing carries over from one run to the next.
 */
#include "tests/support/engine_runs.h"

#include <cstring>

#include "ensemble/ensemble_engine_impl.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/kmeans_engine_impl.h"
#include "tests/support/recording_window.h"

namespace {

// The range goes into every engine's parameters and also bounds the loop in Run that collects
// solutions, so the two stay in step.
constexpr int32_t kMinGroups = 2;
constexpr int32_t kMaxGroups = 5;
constexpr int32_t kSeed = 11;

// The first row sets the width, and every later row must hold at least that many values. Without
// rows, the engine gets an empty label list and no case.
template <typename Engine>
void Load(Engine& engine, const std::vector<std::vector<double>>& rows) {
  std::vector<std::wstring> labels;
  const size_t width = rows.empty() ? 0 : rows[0].size();
  for (size_t v = 0; v < width; ++v) labels.push_back(L"var" + std::to_wstring(v + 1));
  engine.SetVariableLabels(labels);
  for (size_t c = 0; c < rows.size(); ++c) {
    TVector<double> values(static_cast<int32_t>(width));
    for (size_t v = 0; v < width; ++v) values[static_cast<int32_t>(v)] = rows[c][v];
    engine.AddCase(static_cast<int32_t>(c + 1), values);
  }
}

// The value's bits, so that equal texts mean equal values.
std::wstring Exact(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return std::to_wstring(bits);
}

// Uses a fixed clock unless the caller brings one, so times cannot make two reports differ. The
// fixed clock is local, hence the reset to nullptr before returning.
template <typename Engine>
CEngineOutcome Run(Engine& engine, const IClock* clock) {
  const CFixedClock fixed;
  engine.SetClock(clock != nullptr ? clock : &fixed);
  CRecordingWindow window;
  CEngineOutcome outcome;
  outcome.status = engine.Estimate(&window, outcome.errorText);
  outcome.report = window.Report();
  outcome.statusLines = window.StatusLines();
  for (int32_t k = kMinGroups; k <= kMaxGroups; ++k) {
    // Numbers of groups without a solution are left out, so a missing solution also shows as a
    // difference in the text.
    if (!engine.HoldsSolution(k)) continue;
    outcome.solutions += L"k=" + std::to_wstring(k) + L"\n";
    const TVector<CCase> means = engine.SolutionMeans(k);
    for (int32_t g = 0; g < means.Size(); ++g) {
      for (int32_t v = 0; v < means[g].NumVariables(); ++v)
        outcome.solutions += Exact(means[g].Variables()[v]) + L" ";
      outcome.solutions += L"\n";
    }
    const TVector<int32_t> groups = engine.SolutionMemberships(k);
    for (int32_t c = 0; c < groups.Size(); ++c) outcome.solutions += std::to_wstring(groups[c]) + L",";
    outcome.solutions += L"\n";
  }
  engine.SetClock(nullptr);
  return outcome;
}

}  // namespace

// Case c is centred on 0, 10, 20 or 30 by c % 4, and each value lies from 5 below to 4.99 above
// its centre, so the four clusters touch but do not overlap. With seed 5 the first state is
// 1022226848, shifted to 3993073; its remainder 73 gives 0.73 - 5 = -4.27.
std::vector<std::vector<double>> SampleRows(int32_t numCases, int32_t numVariables, uint32_t seed) {
  std::vector<std::vector<double>> rows;
  uint32_t state = seed;
  auto next = [&state] {
    // The unsigned product wraps modulo 2^32 by definition, so the sequence is the same on every
    // platform. The shift drops the low bits, which repeat after short periods in such a
    // generator.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int32_t c = 0; c < numCases; ++c) {
    const double centre = 10.0 * static_cast<double>(c % 4);
    std::vector<double> row;
    for (int32_t v = 0; v < numVariables; ++v)
      row.push_back(centre + static_cast<double>(next() % 1000) / 100.0 - 5.0);
    rows.push_back(row);
  }
  return rows;
}

CEngineOutcome RunEngine(EEngineKind kind, const std::vector<std::vector<double>>& rows,
                         const IClock* clock) {
  switch (kind) {
    case EEngineKind::kKMeans: {
      CKMeansEngineImpl engine;
      Load(engine, rows);
      // Replications from every start the data allow, with an outlier distance.
      engine.SetParameters({.minGroups = kMinGroups,
                            .maxGroups = kMaxGroups,
                            .numReplications = 6,
                            .maxIterations = 20,
                            .minGroupSize = 1,
                            .outlierDistance = 2.5,
                            .startStrategy = 3,
                            .randomSeed = kSeed,
                            .showSortedDeviations = true,
                            .tabulateAllSolutions = true});
      return Run(engine, clock);
    }
    case EEngineKind::kHierarchical: {
      CHierarchicalEngineImpl engine;
      Load(engine, rows);
      engine.SetParameters({.minGroups = kMinGroups,
                            .maxGroups = kMaxGroups,
                            .linkage = orvane::LM_AVERAGE,
                            .showSortedDeviations = true,
                            .tabulateAllSolutions = true});
      return Run(engine, clock);
    }
    // Leaves the switch for the code below it, so the function ends in a return whatever the value
    // of kind.
    case EEngineKind::kEnsemble:
      break;
  }
  CEnsembleEngineImpl engine;
  Load(engine, rows);
  engine.SetParameters({.minGroups = kMinGroups,
                        .maxGroups = kMaxGroups,
                        .randomSeed = kSeed,
                        .tabulateAllSolutions = true});
  // Two k-means and two hierarchical runs with different linkages give the ensemble differing
  // solutions to combine.
  engine.AddKMeansRun(3, 0);
  engine.AddKMeansRun(4, 2);
  engine.AddHierarchicalRun(3, orvane::LM_COMPLETE);
  engine.AddHierarchicalRun(5, orvane::LM_SINGLE);
  return Run(engine, clock);
}
