#pragma once
// Cross-tabulations between the solutions of one run, shared by all engines.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector.h"

// All tables for the range [minGroups, maxGroups]: memberships[g - minGroups]
// is the membership vector (0-based groups, -1 = none) of the g-group solution
// over the numCases cases, or nullptr when g has no stored solution. Pairs
// (i, j) with j = i + 1 always, every pair i < j with tabulateAll; a pair with
// a missing side is skipped. Empty when minGroups >= maxGroups.
// Raises CBasicException (E_FAIL) when memberships does not hold one entry per
// number of groups, a vector does not hold numCases entries, or an entry is
// neither -1 nor a group index of its solution.
std::wstring Tabulation(int32_t minGroups, int32_t maxGroups, bool tabulateAll, int32_t numCases,
                        const std::vector<const TVector<int32_t>*>& memberships);
