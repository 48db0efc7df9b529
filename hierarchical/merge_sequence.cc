/*
 * Turns merges by position into steps of cluster ids, and a step list into flat group labels. The
 * builder carries each position's current id and size between Add calls, so merges must arrive in
 * order. TreeCut replays the first steps as parent links and labels cases by root.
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
  // Ids need not follow positions: of 4 cases, position 0 may hold id 4 while position 3 still
  // holds 3.
  if (b < a) std::swap(a, b);
  const int32_t size = sizes_[k] + sizes_[r];
  steps_.push_back(CMergeStep{a, b, distance, size});
  // The step is already pushed, hence the - 1: with 4 cases the first merge gets 4 + 1 - 1 = 4.
  ids_[k] = static_cast<int32_t>(ids_.size() + steps_.size() - 1);
  sizes_[k] = size;
  sizes_[r] = 0;
}

TVector<int32_t> TreeCut(const std::vector<CMergeStep>& merges, int32_t numCases, int32_t numGroups) {
  // parent[id] is the cluster the merges made from id, or id itself.
  const size_t steps = static_cast<size_t>(numCases - numGroups);
  std::vector<int32_t> parent(static_cast<size_t>(numCases) + steps);
  for (size_t id = 0; id < parent.size(); ++id) parent[id] = static_cast<int32_t>(id);
  for (size_t i = 0; i < steps; ++i) {
    const int32_t made = numCases + static_cast<int32_t>(i);
    parent[static_cast<size_t>(merges[i].first)] = made;
    parent[static_cast<size_t>(merges[i].second)] = made;
  }
  const auto root = [&](int32_t id) {
    while (parent[static_cast<size_t>(id)] != id) {
      // Halves the path; links lead only to larger ids, so the walk ends.
      parent[static_cast<size_t>(id)] = parent[static_cast<size_t>(parent[static_cast<size_t>(id)])];
      id = parent[static_cast<size_t>(id)];
    }
    return id;
  };
  // Cases in order: the first case met of each cluster is its earliest.
  std::vector<int32_t> labelOf(parent.size(), -1);
  TVector<int32_t> labels(numCases);
  int32_t next = 0;
  for (int32_t c = 0; c < numCases; ++c) {
    // For 4 cases, 2 groups and steps (1,2), (0,4), the roots 5, 5, 5, 3 give labels 0, 0, 0, 1.
    int32_t& label = labelOf[static_cast<size_t>(root(c))];
    if (label < 0) label = next++;
    labels[c] = label;
  }
  return labels;
}
