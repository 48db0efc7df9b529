#pragma once
// The k-means start strategies, with the values a host passes (0 distance to
// 6 user means). The COM type library declares the same values as
// ENUM_START_STRATEGY with SS_* names; those belong to the component, which
// converts at its boundary. A host may pass any value: EStartStrategy holds
// every int32_t, and an estimation refuses one that IsStartStrategy rejects.
#include <cstddef>
#include <cstdint>

enum class EStartStrategy : int32_t {
  kDistance = 0,
  kHierarchical = 1,
  kDensity = 2,
  kMixed = 3,
  kRandom = 4,
  kUserCase = 5,
  kUserMeans = 6,
};

// True for the seven values above.
inline bool IsStartStrategy(EStartStrategy strategy) {
  return strategy >= EStartStrategy::kDistance && strategy <= EStartStrategy::kUserMeans;
}

// Every text of a start strategy, in value order: the name a command line
// gives it, the report's start line, and the name of an ensemble base run
// with that start (empty for the strategies a base run cannot use).
struct SStartStrategyText {
  EStartStrategy value;
  const char* optionName;
  const wchar_t* startLine;
  const wchar_t* runName;
};

inline constexpr SStartStrategyText kStartStrategyTexts[] = {
    {EStartStrategy::kDistance, "distance", L"\nUsing distance-based starting points.\n\n",
     L"distance-based start"},
    {EStartStrategy::kHierarchical, "hierarchical",
     L"\nUsing hierarchical-based starting points.\n\n", L"hierarchical-based start"},
    {EStartStrategy::kDensity, "density", L"\nUsing density-based starting points.\n\n",
     L"density-based start"},
    {EStartStrategy::kMixed, "mixed", L"\nUsing a mix of starting point methods.\n\n", L""},
    {EStartStrategy::kRandom, "random", L"\nUsing random starting points.\n\n", L""},
    {EStartStrategy::kUserCase, "user-case",
     L"\nUsing user-defined case membership as a starting point.\n\n", L""},
    {EStartStrategy::kUserMeans, "user-means",
     L"\nUsing user-defined group means as a starting point.\n\n", L""},
};

static_assert(sizeof(kStartStrategyTexts) / sizeof(kStartStrategyTexts[0]) ==
              static_cast<size_t>(EStartStrategy::kUserMeans) + 1);
static_assert(kStartStrategyTexts[static_cast<size_t>(EStartStrategy::kDensity)].value ==
                  EStartStrategy::kDensity &&
              kStartStrategyTexts[static_cast<size_t>(EStartStrategy::kUserMeans)].value ==
                  EStartStrategy::kUserMeans);

// The texts of strategy, or nullptr for a value outside the seven strategies.
inline const SStartStrategyText* StartStrategyText(EStartStrategy strategy) {
  return IsStartStrategy(strategy) ? &kStartStrategyTexts[static_cast<int32_t>(strategy)] : nullptr;
}
