#pragma once
// The linkage methods of the hierarchical engine, with the values the host
// passes (LM_SINGLE 0, LM_AVERAGE 1, LM_COMPLETE 2). The COM type library
// declares the same enumeration in the global namespace; the engine's copy
// lives in the namespace orvane, so the component can include this header next
// to its generated IDL header without a clash (engine code writes
// orvane::LM_SINGLE and so on). Linkages travel as plain int32_t through the
// engines' operations, since a host may pass any value; LM_SINGLE..LM_COMPLETE
// are the valid ones.
//
// "Average" names two different linkages: the full engine's is the distance
// between the cluster means (SCentroidLinkage), the lite runner's the mean
// distance between the members of the two clusters (SMemberMeanLinkage); see
// hierarchical/linkage_policies.h.
#include <cstdint>

namespace orvane {

enum ENUM_LINKAGE_METHOD : int32_t {
  LM_SINGLE = 0,    // distance of the closest members
  LM_AVERAGE = 1,   // centroid distance (engine) or mean member distance (lite runner)
  LM_COMPLETE = 2,  // distance of the farthest members
};

}  // namespace orvane

// True for LM_SINGLE, LM_AVERAGE and LM_COMPLETE.
inline bool IsValidLinkage(int32_t linkage) {
  return linkage >= orvane::LM_SINGLE && linkage <= orvane::LM_COMPLETE;
}

// Raises "The linkage method <value> is not one of single (0), average (1) or
// complete (2)." (E_FAIL) unless IsValidLinkage(linkage).
void RequireValidLinkage(int32_t linkage);
