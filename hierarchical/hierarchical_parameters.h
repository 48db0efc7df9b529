#pragma once
// The hierarchical engine's parameters, as a host sets them and an
// estimation reads them. Stored unchecked; an estimation refuses a minimum
// below 1 and a linkage that is none of the methods.
#include <cstdint>

#include "hierarchical/linkage_method.h"

struct CHierarchicalParameters {
  int32_t minGroups = 0;
  int32_t maxGroups = 0;
  int32_t linkage = orvane::LM_SINGLE;  // an ENUM_LINKAGE_METHOD value
  bool showSortedDeviations = false;
  bool tabulateAllSolutions = false;
};
