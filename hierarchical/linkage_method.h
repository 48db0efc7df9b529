#pragma once
// The linkage methods of the hierarchical engine, with the values a host
// passes (0 single, 1 average, 2 complete). The COM type library declares the
// same values under the names LM_SINGLE, LM_AVERAGE and LM_COMPLETE; those
// belong to the component, which converts at its boundary. A host may pass any
// value: ELinkageMethod holds every int32_t, and kSingle..kComplete are the
// valid ones.
//
// "Average" names two different linkages: the full engine's is the distance
// between the cluster means (SCentroidLinkage), the lite runner's the mean
// distance between the members of the two clusters (SMemberMeanLinkage); see
// hierarchical/linkage_policies.h.
#include <cstdint>

enum class ELinkageMethod : int32_t {
  kSingle = 0,    // distance of the closest members
  kAverage = 1,   // centroid distance (engine) or mean member distance (lite runner)
  kComplete = 2,  // distance of the farthest members
};

// The valid linkages, in value order.
inline constexpr ELinkageMethod kLinkageMethods[] = {
    ELinkageMethod::kSingle, ELinkageMethod::kAverage, ELinkageMethod::kComplete};

// True for kSingle, kAverage and kComplete.
inline bool IsValidLinkage(ELinkageMethod linkage) {
  return linkage >= ELinkageMethod::kSingle && linkage <= ELinkageMethod::kComplete;
}

// Raises "The linkage method <value> is not one of single (0), average (1) or
// complete (2)." (E_FAIL) unless IsValidLinkage(linkage).
void RequireValidLinkage(ELinkageMethod linkage);
