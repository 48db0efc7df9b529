/*
 * Makes one agglomeration down to a single cluster and copies the group means each time the number
 * of clusters lies in lowest..highest, so a range of cuts costs one run. AgglomerateCuts picks the
 * distance storage for the linkage and hands it to Run, or replays the merges of a spanning tree
 * for single linkage. Either way the merging reports to a TCutRecorder, which reads cluster sizes,
 * and for some linkages the means, from that same storage. The state before the first merge has to
 * be recorded separately, because no merge reports it.
 */
#include "hierarchical/agglomeration_cuts.h"

#include <type_traits>

#include "foundation/basic_exception.h"
#include "hierarchical/centroid_distances.h"
#include "hierarchical/condensed_distances.h"
#include "hierarchical/linkage_method.h"
#include "hierarchical/linkage_policies.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"
#include "hierarchical/spanning_tree_single_linkage.h"

namespace {

// Whether TDistances keeps the cluster means itself (TMeanDistances).
template <class TDistances>
constexpr bool HoldsMeans() {
  // A type that does not declare the constant counts as false instead of failing to compile.
  if constexpr (requires { TDistances::kHoldsMeans; })
    return TDistances::kHoldsMeans;
  else
    return false;
}

// The group means of the active clusters in position order: each working row
// copied, then divided by the cluster size unless it already is the mean.
template <class TDistances>
TVector<CCase> CutMeans(const TDistances& distances, const double* working, int32_t numVariables,
                        bool divideBySizes, int32_t clusters, const CActivePositions& active) {
  // Element access is unchecked, so active must hold exactly as many positions as clusters says.
  TVector<CCase> means(clusters);
  int32_t group = 0;
  for (int32_t k = active.First(); k < active.End(); k = active.Next(k)) {
    CCase& mean = means[group];
    mean.Reset(group + 1, numVariables, 0.0);
    // The product is formed in size_t because it can pass the int32_t range: 100000 cases of 30000
    // variables give 3000000000.
    const double* row = working + static_cast<size_t>(k) * static_cast<size_t>(numVariables);
    for (int32_t v = 0; v < numVariables; ++v) mean.Variables()[v] = row[v];
    // A sum of 12 over a cluster of 3 cases becomes the mean 4.
    if (divideBySizes) mean /= static_cast<double>(distances.Size(k));
    ++group;
  }
  return means;
}

// Records the merges and the cuts. For the matrix linkages it keeps the
// working sums of the members' values (summed in merge order, as the
// reference does); for the linkages between means they live in the distances.
template <class TDistances>
class TCutRecorder {
 public:
  TCutRecorder(const TDistances& distances, const CCaseMatrix& cases, int32_t lowest,
               int32_t highest, bool keepSums, CAgglomerationCuts& out)
      : distances_(distances),
        numVariables_(cases.NumCases() > 0 ? cases.NumVariables() : 0),
        lowest_(lowest),
        highest_(highest),
        keepSums_(keepSums),
        builder_(cases.NumCases()),
        out_(out) {
    if (keepSums_) {
      // Each cluster starts as one case, so its sum starts as that case's values.
      sums_.resize(static_cast<size_t>(cases.NumCases()) * static_cast<size_t>(numVariables_));
      for (int32_t k = 0; k < cases.NumCases(); ++k)
        for (int32_t v = 0; v < numVariables_; ++v)
          sums_[static_cast<size_t>(k) * static_cast<size_t>(numVariables_) + static_cast<size_t>(v)] =
              cases.Row(k)[v];
    }
    // One slot per cut, 4 for the range 2..5; a cut the run never reaches keeps its empty vector.
    out_.means.assign(static_cast<size_t>(highest - lowest + 1), TVector<CCase>());
  }

  // clusters counts what is left after this merge. By now distances_ must give f its merged size
  // and active must have dropped e, since the cut divides by the one and walks the other. The row
  // of e keeps its old sum, which is then no longer read.
  void Merged(int32_t f, int32_t e, double distance, int32_t clusters,
              const CActivePositions& active) {
    builder_.Add(f, e, distance);
    if (keepSums_) {
      double* vf = sums_.data() + static_cast<size_t>(f) * static_cast<size_t>(numVariables_);
      const double* ve = sums_.data() + static_cast<size_t>(e) * static_cast<size_t>(numVariables_);
      for (int32_t v = 0; v < numVariables_; ++v) vf[v] += ve[v];
    }
    Cut(clusters, active);
  }

  void Cut(int32_t clusters, const CActivePositions& active) {
    if (clusters < lowest_ || clusters > highest_) return;
    // With lowest 3, the cut at 5 clusters goes to index 2.
    out_.means[static_cast<size_t>(clusters - lowest_)] =
        CutMeans(distances_, Working(), numVariables_, keepSums_, clusters, active);
  }

  std::vector<CMergeStep> TakeSteps() { return builder_.TakeSteps(); }

 private:
  // CutMeans steps through the result row by row, so the means must lie contiguously from position
  // 0. keepSums must be true for storage without means, or sums_ is empty here.
  const double* Working() const {
    if constexpr (HoldsMeans<TDistances>())
      return distances_.Mean(0);
    else
      return sums_.data();
  }

  // Held by reference, like out_: both must outlive the recorder, and sizes are read as they stand
  // at each cut.
  const TDistances& distances_;
  int32_t numVariables_;
  int32_t lowest_;
  int32_t highest_;
  bool keepSums_;
  std::vector<double> sums_;
  CMergeSequenceBuilder builder_;
  CAgglomerationCuts& out_;
};

CAgglomerationCuts Canceled() {
  CAgglomerationCuts out;
  out.canceled = true;
  return out;
}

template <class TDistances>
CAgglomerationCuts Run(TDistances& distances, const CCaseMatrix& cases, int32_t lowest,
                       int32_t highest, bool keepSums, CCancelPoll* cancel, CThreadPool* pool = nullptr) {
  // Building the distances polls the host too, so a cancel may already have come before the first
  // merge.
  if (cancel != nullptr && cancel->WasCanceled()) return Canceled();
  CAgglomerationCuts out;
  TCutRecorder<TDistances> recorder(distances, cases, lowest, highest, keepSums, out);
  const int32_t n = cases.NumCases();
  recorder.Cut(n, CActivePositions(n));
  // Goes down to 1 rather than lowest because the merge sequence has to cover the whole run.
  const int32_t left = AgglomerateByNearestNeighbours(distances, n, 1, recorder, cancel, pool);
  // Must come before left is used: a cancelled run could otherwise pass for one stuck at left
  // clusters.
  if (cancel != nullptr && cancel->WasCanceled()) return Canceled();
  out.stuckAt = left > 1 ? left : 0;
  out.merges = recorder.TakeSteps();
  return out;
}

}  // namespace

CAgglomerationCuts AgglomerateCuts(const CCaseMatrix& cases, int32_t lowest, int32_t highest,
                                   int32_t linkage, CThreadPool* pool, CCancelPoll* cancel) {
  switch (linkage) {
    case orvane::LM_SINGLE: {
      std::vector<CPositionMerge> merges;
      // When the tree does not decide the merges, the condensed matrix below takes over.
      const bool decided = SingleLinkageBySpanningTree(cases, merges, cancel);
      if (cancel != nullptr && cancel->WasCanceled()) return Canceled();
      if (decided) {
        CReplayedSizes sizes(cases.NumCases());
        CAgglomerationCuts out;
        TCutRecorder<CReplayedSizes> recorder(sizes, cases, lowest, highest, true, out);
        recorder.Cut(cases.NumCases(), CActivePositions(cases.NumCases()));
        // The sizes start at single cases and follow the replayed merges, so each cut divides by
        // the right count.
        ReplayMerges(merges, cases.NumCases(), 1, sizes, recorder);
        out.merges = recorder.TakeSteps();
        return out;
      }
      TCondensedDistances<CSingleLinkage> distances(cases, pool, cancel);
      return Run(distances, cases, lowest, highest, true, cancel, pool);
    }
    case orvane::LM_COMPLETE: {
      TCondensedDistances<CCompleteLinkage> distances(cases, pool, cancel);
      return Run(distances, cases, lowest, highest, true, cancel, pool);
    }
    // The storage keeps the means itself, so no sums are kept and no cut divides by the sizes.
    case orvane::LM_AVERAGE: {
      TMeanDistances<CEngineAverageLinkage> distances(cases);
      return Run(distances, cases, lowest, highest, false, cancel);
    }
    case orvane::LM_WARD: {
      CWardDistances distances(cases);
      return Run(distances, cases, lowest, highest, false, cancel);
    }
    default:
      RequireValidLinkage(linkage);
      return CAgglomerationCuts();
  }
}
