#pragma once
// CEnsembleRun: one base run that the host asks the ensemble engine to perform
// while it composes the ensemble.
#include <cstdint>

#include "hierarchical/linkage_method.h"
#include "kmeans/start_strategy.h"

// The kinds of base run.
enum class EEnsembleRunKind : int32_t { kKMeans = 0, kHierarchical = 1 };

struct CEnsembleRun {
  EEnsembleRunKind kind = EEnsembleRunKind::kKMeans;
  int32_t numGroups = 0;  // as the host gave it, unchecked
  // The start strategy of a k-means run (kDistance in a hierarchical run) and
  // the linkage of a hierarchical run (kSingle in a k-means run), unchecked.
  EStartStrategy startStrategy = EStartStrategy::kDistance;
  ELinkageMethod linkage = ELinkageMethod::kSingle;
};
