/*
 * Translates merges between positions into steps between cluster ids, tracking the id and size now
 * at each position.
 */
#include "hierarchical/merge_sequence.h"

#include <cstddef>
#include <utility>

CMergeSequenceBuilder::CMergeSequenceBuilder(int32_t numCases)
    : ids_(static_cast<size_t>(numCases)), sizes_(static_cast<size_t>(numCases), 1) {
  for (int32_t i = 0; i < numCases; ++i) ids_[static_cast<size_t>(i)] = i;
  steps_.reserve(numCases > 0 ? static_cast<size_t>(numCases) - 1 : 0);
}

void CMergeSequenceBuilder::Add(int32_t kept, int32_t removed, double distance) {
  const size_t k = static_cast<size_t>(kept);
  const size_t r = static_cast<size_t>(removed);
  int32_t a = ids_[k];
  int32_t b = ids_[r];
  if (b < a) std::swap(a, b);
  const int32_t size = sizes_[k] + sizes_[r];
  steps_.push_back(SMergeStep{a, b, distance, size});
  // The step is already pushed, hence the - 1: with 5 cases the first merge gets id 5 + 1 - 1 = 5.
  ids_[k] = static_cast<int32_t>(ids_.size() + steps_.size() - 1);
  sizes_[k] = size;
  sizes_[r] = 0;
}
