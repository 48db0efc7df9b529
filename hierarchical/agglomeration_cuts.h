#pragma once
// One agglomeration of the cases down to one cluster that records the group
// means of every cut in a range on the way, and the merge sequence: the fast
// path that gives the same bits as AgglomerateCases (agglomeration.h) for
// every number of groups, at the cost of a single run.
#include <cstdint>
#include <vector>

#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "hierarchical/cancel_poll.h"
#include "hierarchical/merge_sequence.h"
#include "model/case.h"
#include "model/case_matrix.h"

struct CAgglomerationCuts {
  // means[g - lowest] for lowest <= g <= highest: the group means of the
  // g-cluster state, as AgglomerateCases(cases, g, linkage) answers them.
  // Empty for the g below stuckAt.
  std::vector<TVector<CCase>> means;
  // Every merge made, in order (N - 1 of them unless stuckAt is set).
  std::vector<CMergeStep> merges;
  // 0 when the run reached one cluster; otherwise the number of clusters left
  // when no finite distance remained between them.
  int32_t stuckAt = 0;
  // The host cancelled through the poll: nothing else here is meaningful.
  bool canceled = false;
};

// REQUIRES: 1 <= lowest <= highest <= cases.NumCases(), a valid linkage, every
// case with the same number of values. Single and complete linkage hold a
// condensed distance matrix (N (N - 1) / 2 doubles; its allocation failure
// raises E_OUTOFMEMORY); the average linkage (distance between the means)
// and Ward's hold no matrix. The threads of pool, when given, share distance
// computations whose results do not depend on the split.
// With cancel, the host is asked through it during the run (the distances,
// the spanning tree, the merges), and a cancel ends the run with canceled set.
CAgglomerationCuts AgglomerateCuts(const CCaseMatrix& cases, int32_t lowest, int32_t highest,
                                   int32_t linkage, CThreadPool* pool = nullptr,
                                   CCancelPoll* cancel = nullptr);
