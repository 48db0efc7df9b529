#pragma once
// The k-means engine's parameters, as a host sets them and an estimation
// reads them. Stored unchecked; an estimation refuses the ones it cannot use.
#include <cstdint>

#include "kmeans/start_strategy.h"

struct CKMeansParameters {
  int32_t minGroups = 0;
  int32_t maxGroups = 0;
  int32_t numReplications = 0;
  int32_t maxIterations = 0;
  int32_t minGroupSize = 0;
  // Outliers are set aside exactly when it is at least 1.0.
  double outlierDistance = 0.0;
  int32_t startStrategy = orvane::SS_DISTANCE;  // an ENUM_START_STRATEGY value
  int32_t randomSeed = 0;                       // 0: a seed from the clock
  bool showSortedDeviations = false;
  bool tabulateAllSolutions = false;
};

// Whether a run with outlier distance d sets outlying cases aside.
inline bool OutliersOn(double outlierDistance) { return outlierDistance >= 1.0; }
