#pragma once
// CEnsembleRun: one base run that the host asks the ensemble engine to perform
// while it composes the ensemble.
#include <cstdint>

// The kinds of base run.
enum class EEnsembleRunKind : int32_t { kKMeans = 0, kHierarchical = 1 };

struct CEnsembleRun {
  EEnsembleRunKind kind = EEnsembleRunKind::kKMeans;
  int32_t numGroups = 0;      // as the host gave it, unchecked
  int32_t startStrategy = 0;  // start strategy of a k-means run; 0 in a hierarchical run
  int32_t linkage = 0;        // linkage method of a hierarchical run; 0 in a k-means run
};
