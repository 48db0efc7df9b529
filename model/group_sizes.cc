/*
 * Counts group members into a caller's array, with wrappers for the minimum and for a returned
 * vector.
 */
#include "model/group_sizes.h"

void CountGroupSizes(int32_t k, const int32_t* memberships, int32_t n, int32_t* sizes) {
  for (int32_t g = 0; g < k; ++g) sizes[g] = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t g = memberships[i];
    // The range check keeps an entry of -1 from writing in front of the array.
    if (g >= 0 && g < k) ++sizes[g];
  }
}

int32_t SmallestGroupSize(int32_t k, const int32_t* memberships, int32_t n, int32_t* sizes) {
  CountGroupSizes(k, memberships, n, sizes);
  // Empty groups take part, so one group without members makes the answer 0.
  int32_t smallest = sizes[0];
  for (int32_t g = 1; g < k; ++g)
    if (sizes[g] < smallest) smallest = sizes[g];
  return smallest;
}

TVector<int32_t> CountGroupSizes(const TVector<int32_t>& memberships, int32_t numGroups) {
  TVector<int32_t> sizes(numGroups < 0 ? 0 : numGroups);
  CountGroupSizes(sizes.Size(), memberships.Data(), memberships.Size(), sizes.Data());
  return sizes;
}
