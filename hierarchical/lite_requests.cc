/*
 * Keeps the requested cuts in a vector searched linearly by pair, which Add uses to drop
 * duplicates.
 */
#include "hierarchical/lite_requests.h"

void CHierLiteRequests::Add(int32_t numGroups, int32_t linkage) {
  if (Find(numGroups, linkage) == nullptr) requests_.emplace_back(numGroups, linkage);
}

// The pointer aims into the vector, so an Add that grows it invalidates it.
CHierLiteResult* CHierLiteRequests::Find(int32_t numGroups, int32_t linkage) {
  for (CHierLiteResult& r : requests_)
    if (r.NumGroups() == numGroups && r.Linkage() == linkage) return &r;
  return nullptr;
}

int32_t CHierLiteRequests::Smallest(int32_t linkage, int32_t none) const {
  int32_t smallest = none;
  for (const CHierLiteResult& r : requests_)
    if (r.Linkage() == linkage && r.NumGroups() < smallest) smallest = r.NumGroups();
  return smallest;
}
