#pragma once
// The linkage methods of the hierarchical engine, with the values the host
// passes (0 single, 1 average, 2 complete). The host-side type library declares
// an enumeration with the same values under the names LM_SINGLE, LM_AVERAGE and
// LM_COMPLETE; the engine uses its own names so that code seeing both (the COM
// server) has no clash. Linkages travel as plain int32_t through the engines'
// operations, since a host may pass any value; kLinkageSingle..kLinkageComplete
// are the valid ones.
#include <cstdint>

enum ELinkageMethod : int32_t {
  kLinkageSingle = 0,    // distance of the closest members
  kLinkageAverage = 1,   // see the agglomeration and the lite runner for their meanings
  kLinkageComplete = 2,  // distance of the farthest members
};

// True for kLinkageSingle, kLinkageAverage and kLinkageComplete.
inline bool IsValidLinkage(int32_t linkage) {
  return linkage >= kLinkageSingle && linkage <= kLinkageComplete;
}
