#pragma once
// CEnsembleRun: one base run that the host asks the ensemble engine to perform
// while it composes the ensemble.
#include <cstdint>

// The kinds of base run.
constexpr int32_t kKMeansRun = 0;
constexpr int32_t kHierarchicalRun = 1;

struct CEnsembleRun {
  int32_t kind = kKMeansRun;  // kKMeansRun or kHierarchicalRun
  int32_t numGroups = 0;      // as the host gave it, unchecked
  int32_t startStrategy = 0;  // start strategy of a k-means run; 0 in a hierarchical run
  int32_t linkage = 0;        // linkage method of a hierarchical run; 0 in a k-means run
};
