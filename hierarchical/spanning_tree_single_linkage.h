#pragma once
// Single linkage from a minimum spanning tree of the cases (Prim's algorithm
// on the squared distance sums, computed when needed by the widest kernel the
// processor has: O(N V) memory, N (N - 1) / 2 sums). Replayed in increasing
// distance, the tree's edges give the merges of the full scan: the clusters
// below any distance are the tree's components below it, and where several
// pairs of clusters lie at one distance the scan's tie rule (first cluster
// first, then second) is applied to them (see the .cc file). Values that are
// not finite leave it to the caller's nearest-neighbour agglomeration.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"
#include "hierarchical/cancel_poll.h"
#include "hierarchical/merge_sequence.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"
#include "model/case.h"
#include "model/case_matrix.h"

// Sets merges to the N - 1 single-linkage merges in the full scan's order and
// answers true, or answers false when a distance is not finite (or beyond
// the largest double) or when cancel saw the host cancel (its WasCanceled()
// tells which). REQUIRES: every case has the same number of values.
bool SingleLinkageBySpanningTree(const CCaseMatrix& cases, std::vector<CPositionMerge>& merges,
                                 CCancelPoll* cancel = nullptr);

// The cluster sizes of a replayed merge sequence, for the observers.
class CReplayedSizes {
 public:
  explicit CReplayedSizes(int32_t n) : sizes_(static_cast<size_t>(n), 1) {}
  int32_t Size(int32_t i) const { return sizes_[static_cast<size_t>(i)]; }
  void Merge(int32_t kept, int32_t removed) {
    sizes_[static_cast<size_t>(kept)] += sizes_[static_cast<size_t>(removed)];
    sizes_[static_cast<size_t>(removed)] = 0;
  }

 private:
  std::vector<int32_t> sizes_;
};

// Feeds the merges down to lowest clusters to observer as
// AgglomerateByNearestNeighbours does (sizes updated, removed position gone).
template <class TObserver>
void ReplayMerges(const std::vector<CPositionMerge>& merges, int32_t n, int32_t lowest,
                  CReplayedSizes& sizes, TObserver& observer) {
  CActivePositions active(n);
  int32_t clusters = n;
  for (const CPositionMerge& m : merges) {
    if (clusters <= lowest) break;
    sizes.Merge(m.kept, m.removed);
    active.Remove(m.removed);
    --clusters;
    observer.Merged(m.kept, m.removed, m.distance, clusters, active);
  }
}
