#pragma once
// The merge sequence of an agglomeration as a linkage matrix: observations are
// 0..N-1 in case order, the cluster made at step i has id N + i.
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/vector.h"

// One merge: the ids of the two clusters joined (first < second), the linkage
// distance at which they were joined (the value the closest-pair choice
// compared) and the number of cases in the new cluster.
struct CMergeStep {
  int32_t first;
  int32_t second;
  double distance;
  int32_t size;
};

// One merge by positions: kept < removed, the merged cluster stays at kept.
struct CPositionMerge {
  int32_t kept;
  int32_t removed;
  double distance;
};

// Turns merges given by cluster positions (the merged cluster keeps the lower
// position, as in the agglomeration) into linkage-matrix steps.
class CMergeSequenceBuilder {
 public:
  // REQUIRES: numCases >= 0.
  explicit CMergeSequenceBuilder(int32_t numCases);

  // Records that the clusters at positions kept < removed merged at distance;
  // the result stays at position kept. REQUIRES: both positions active.
  void Add(int32_t kept, int32_t removed, double distance);

  const std::vector<CMergeStep>& Steps() const { return steps_; }
  std::vector<CMergeStep> TakeSteps() { return std::move(steps_); }

 private:
  // The id and the size of the cluster now at each position.
  std::vector<int32_t> ids_;
  std::vector<int32_t> sizes_;
  std::vector<CMergeStep> steps_;
};

// The clusters of the first numCases - numGroups merges, as labels 0 to
// numGroups - 1 per case in case order, numbered in the order of each
// cluster's earliest case (the group numbers of the agglomeration's means).
// REQUIRES: 1 <= numGroups <= numCases, merges holding at least numCases -
// numGroups steps of a merge sequence of numCases cases.
TVector<int32_t> TreeCut(const std::vector<CMergeStep>& merges, int32_t numCases, int32_t numGroups);
