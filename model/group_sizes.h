#pragma once
// The one rule for counting the members of each group: group g of 0..k-1
// counts the entries equal to g; an entry outside that range (-1 for a case
// left unassigned) is not counted.
#include <cstdint>

#include "foundation/vector.h"

// Writes the k counts over the n memberships into sizes[0..k-1].
void CountGroupSizes(int32_t k, const int32_t* memberships, int32_t n, int32_t* sizes);

// The size of the smallest of the k groups over the n memberships, their
// counts left in sizes[0..k-1]. REQUIRES: k >= 1.
int32_t SmallestGroupSize(int32_t k, const int32_t* memberships, int32_t n, int32_t* sizes);

// The counts of groups 0..numGroups-1 over memberships; empty when numGroups < 1.
TVector<int32_t> CountGroupSizes(const TVector<int32_t>& memberships, int32_t numGroups);
