#pragma once
// The ensemble engine's parameters, as a host sets them and an estimation
// reads them. Stored unchecked; an estimation refuses a minimum below 1.
#include <cstdint>

struct CEnsembleParameters {
  int32_t minGroups = 0;
  int32_t maxGroups = 0;
  bool customEnsemble = false;  // the host's memberships instead of base runs
  int32_t randomSeed = 0;       // 0: a seed from the clock
  bool showSortedDeviations = false;
  bool tabulateAllSolutions = false;
};
