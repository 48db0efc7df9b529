#pragma once
// The shared fixture's scenarios run on an engine used directly (not through
// Orvane.dll): each scenario's parameters, and its estimation with a
// recording window.
#include <cstdint>
#include <string>

#include "ensemble/ensemble_parameters.h"
#include "hierarchical/hierarchical_parameters.h"
#include "kmeans/kmeans_parameters.h"
#include "tests/component/report_fixture.h"
#include "tests/support/recording_window.h"

// The engine parameters a scenario names.
inline CKMeansParameters ScenarioParameters(const CKMeansScenario& s) {
  return {.minGroups = s.minGroups, .maxGroups = s.maxGroups, .numReplications = s.replications,
          .maxIterations = s.iterations, .minGroupSize = s.minGroupSize, .outlierDistance = s.outlierDistance,
          .startStrategy = s.start, .randomSeed = s.seed, .showSortedDeviations = s.sortedDeviations,
          .tabulateAllSolutions = s.tabulateAll};
}

inline CHierarchicalParameters ScenarioParameters(const CHierarchicalScenario& s) {
  return {.minGroups = s.minGroups, .maxGroups = s.maxGroups, .linkage = s.linkage,
          .showSortedDeviations = s.sortedDeviations, .tabulateAllSolutions = s.tabulateAll};
}

inline CEnsembleParameters ScenarioParameters(const CEnsembleScenario& s) {
  return {.minGroups = s.minGroups, .maxGroups = s.maxGroups, .customEnsemble = s.custom, .randomSeed = s.seed,
          .showSortedDeviations = s.sortedDeviations, .tabulateAllSolutions = s.tabulateAll};
}

// One Estimate call on an engine that holds its cases and parameters, with a
// recording window that cancels at poll cancelAtPoll (0: runs to the end):
// the status it answered, its error text and every window call.
struct CScenarioEstimation {
  template <typename Engine>
  CScenarioEstimation(Engine& engine, int cancelAtPoll) {
    window.CancelAtPoll(cancelAtPoll);
    status = engine.Estimate(&window, error);
  }

  CRecordingWindow window;
  std::wstring error;
  int32_t status = 0;
};
