#pragma once
// The linkage methods of the hierarchical engine, with the values the host
// passes (0 single, 1 average, 2 complete). The host-side type library declares
// an enumeration with the same values under the names LM_SINGLE, LM_AVERAGE and
// LM_COMPLETE; the engine uses its own names so that code seeing both (the COM
// server) has no clash. Linkages travel as plain int32_t through the engines'
// operations, since a host may pass any value; kLinkageSingle..kLinkageComplete
// are the valid ones.
//
// "Average" names two different linkages: the full engine's is the distance
// between the cluster means (SCentroidLinkage), the lite runner's the mean
// distance between the members of the two clusters (SMemberMeanLinkage); see
// hierarchical/linkage_policies.h.
#include <cstdint>

enum ELinkageMethod : int32_t {
  kLinkageSingle = 0,    // distance of the closest members
  kLinkageAverage = 1,   // centroid distance (engine) or mean member distance (lite runner)
  kLinkageComplete = 2,  // distance of the farthest members
};

// True for kLinkageSingle, kLinkageAverage and kLinkageComplete.
inline bool IsValidLinkage(int32_t linkage) {
  return linkage >= kLinkageSingle && linkage <= kLinkageComplete;
}

// Raises "The linkage method <value> is not one of single (0), average (1) or
// complete (2)." (E_FAIL) unless IsValidLinkage(linkage).
void RequireValidLinkage(int32_t linkage);
