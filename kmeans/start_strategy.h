#pragma once
// The k-means start strategies, with the values the host passes as enumStart.
//
// The COM type library declares an enumeration with the same name and the same
// enumerator names in the global namespace. The engine's copy lives in the
// namespace orvane, so the component can include this header next to its
// generated IDL header without a clash; engine code and the CLI write
// orvane::SS_DISTANCE and so on (and never `using namespace orvane` at file
// scope in a file that also sees the IDL header).
#include <cstdint>

namespace orvane {

enum ENUM_START_STRATEGY : int32_t {
  SS_DISTANCE = 0,
  SS_HIERARCHICAL = 1,
  SS_DENSITY = 2,
  SS_MIXED = 3,
  SS_RANDOM = 4,
  SS_USER_CASE = 5,
  SS_USER_MEAN = 6,
};

// True for the seven values above.
inline bool IsStartStrategy(int32_t value) { return value >= SS_DISTANCE && value <= SS_USER_MEAN; }

// Every text of a start strategy, in value order: the name a command line
// gives it, the report's start line, and the name of an ensemble base run
// with that start (empty for the strategies a base run cannot use).
struct CStartStrategyText {
  int32_t value;
  const char* optionName;
  const wchar_t* startLine;
  const wchar_t* runName;
};

inline constexpr CStartStrategyText kStartStrategyTexts[] = {
    {SS_DISTANCE, "distance", L"\nUsing distance-based starting points.\n\n", L"distance-based start"},
    {SS_HIERARCHICAL, "hierarchical", L"\nUsing hierarchical-based starting points.\n\n",
     L"hierarchical-based start"},
    {SS_DENSITY, "density", L"\nUsing density-based starting points.\n\n", L"density-based start"},
    {SS_MIXED, "mixed", L"\nUsing a mix of starting point methods.\n\n", L""},
    {SS_RANDOM, "random", L"\nUsing random starting points.\n\n", L""},
    {SS_USER_CASE, "user-case", L"\nUsing user-defined case membership as a starting point.\n\n", L""},
    {SS_USER_MEAN, "user-means", L"\nUsing user-defined group means as a starting point.\n\n", L""},
};

static_assert(sizeof(kStartStrategyTexts) / sizeof(kStartStrategyTexts[0]) == SS_USER_MEAN + 1);
static_assert(kStartStrategyTexts[SS_DENSITY].value == SS_DENSITY &&
              kStartStrategyTexts[SS_USER_MEAN].value == SS_USER_MEAN);

// The texts of value, or nullptr for a value outside the seven strategies.
inline const CStartStrategyText* StartStrategyText(int32_t value) {
  return IsStartStrategy(value) ? &kStartStrategyTexts[value] : nullptr;
}

}  // namespace orvane
