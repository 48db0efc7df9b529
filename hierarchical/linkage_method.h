#pragma once
// The linkage methods of the hierarchical engine, with the values the host
// passes (LM_SINGLE 0, LM_AVERAGE 1, LM_COMPLETE 2, LM_WARD 3). The COM type library
// declares the same enumeration in the global namespace; the engine's copy
// lives in the namespace orvane, so the component can include this header next
// to its generated IDL header without a clash (engine code writes
// orvane::LM_SINGLE and so on). Linkages travel as plain int32_t through the
// engines' operations, since a host may pass any value; LM_SINGLE..LM_WARD
// are the valid ones.
//
// "Average" names two different linkages: the full engine's is the distance
// between the cluster means, the lite runner's the mean distance between the
// members of the two clusters; CEngineAverageLinkage and CLiteAverageLinkage
// in hierarchical/linkage_policies.h name the mapping. Command lines also accept "centroid" for the
// full engine's average, the name other libraries give it.
#include <cstdint>

namespace orvane {

enum ENUM_LINKAGE_METHOD : int32_t {
  LM_SINGLE = 0,    // distance of the closest members
  LM_AVERAGE = 1,   // centroid distance (engine) or mean member distance (lite runner)
  LM_COMPLETE = 2,  // distance of the farthest members
  LM_WARD = 3,      // Ward's minimum variance: sqrt(2 * the growth of the within-group sum of squares)
};

inline constexpr int32_t kNumLinkages = LM_WARD + 1;

}  // namespace orvane

// True for LM_SINGLE, LM_AVERAGE, LM_COMPLETE and LM_WARD.
inline bool IsValidLinkage(int32_t linkage) {
  return linkage >= orvane::LM_SINGLE && linkage <= orvane::LM_WARD;
}

// Every text of a linkage, in value order: the name a command line gives it,
// the hierarchical report's linkage line and the name of an ensemble base run
// with that linkage.
struct CLinkageText {
  int32_t value;
  const char* optionName;
  const wchar_t* headerLine;
  const wchar_t* runName;
};

inline constexpr CLinkageText kLinkageTexts[] = {
    {orvane::LM_SINGLE, "single", L"\nUsing single linkage.\n\n", L"single linkage"},
    {orvane::LM_AVERAGE, "average", L"\nUsing average linkage.\n\n", L"average linkage"},
    {orvane::LM_COMPLETE, "complete", L"\nUsing complete linkage.\n\n", L"complete linkage"},
    {orvane::LM_WARD, "ward", L"\nUsing Ward's linkage.\n\n", L"Ward's linkage"},
};

static_assert(sizeof(kLinkageTexts) / sizeof(kLinkageTexts[0]) == orvane::kNumLinkages);
static_assert(kLinkageTexts[orvane::LM_AVERAGE].value == orvane::LM_AVERAGE &&
              kLinkageTexts[orvane::LM_COMPLETE].value == orvane::LM_COMPLETE &&
              kLinkageTexts[orvane::LM_WARD].value == orvane::LM_WARD);

// The other name of the full engine's average linkage, the distance between
// the group means, which other libraries call centroid linkage. Hosts accept
// it for the hierarchical engine (listed after "average"), not for an
// ensemble's base runs, whose average is the mean distance between members.
inline constexpr const char* kCentroidLinkageName = "centroid";

// The texts of linkage, or nullptr for a value outside the four linkages.
inline const CLinkageText* LinkageText(int32_t linkage) {
  return IsValidLinkage(linkage) ? &kLinkageTexts[linkage] : nullptr;
}

// Raises "The linkage method <value> is not one of single (0), average (1),
// complete (2) or ward (3)." (E_FAIL) unless IsValidLinkage(linkage).
void RequireValidLinkage(int32_t linkage);
