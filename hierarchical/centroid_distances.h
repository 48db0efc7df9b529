#pragma once
// TMeanDistances<Linkage>: the linkages measured between cluster means (the
// engine's average, SCentroidLinkage, and Ward's, SWardLinkage) with no
// matrix: every distance is computed when it is asked for, from the means as
// the reference computes them (the same operands, the same order), so
// O(N V) memory in all. It is the TDistances of AgglomerateByNearestNeighbours.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"
#include "hierarchical/linkage_policies.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"
#include "model/case.h"
#include "model/euclidean_distance.h"

template <class Linkage>
class TMeanDistances {
 public:
  // The cluster rows hold means, not sums of the members' values.
  static constexpr bool kHoldsMeans = true;

  // REQUIRES: every case has the same number of values.
  explicit TMeanDistances(const TVector<CCase>& cases)
      : n_(cases.Size()),
        numVariables_(n_ > 0 ? cases[0].NumVariables() : 0),
        means_(static_cast<size_t>(n_) * static_cast<size_t>(numVariables_)),
        sizes_(static_cast<size_t>(n_), 1) {
    for (int32_t k = 0; k < n_; ++k)
      for (int32_t v = 0; v < numVariables_; ++v) means_[Offset(k) + static_cast<size_t>(v)] = cases[k].Variables()[v];
  }

  int32_t Size(int32_t i) const { return sizes_[static_cast<size_t>(i)]; }
  // The mean of the cluster at position i (numVariables values).
  const double* Mean(int32_t i) const { return means_.data() + Offset(i); }

  double Compared(int32_t i, int32_t j) const {
    return Linkage::Distance(Mean(i), Mean(j), Size(i), Size(j), numVariables_);
  }

  // Merges e into f (f < e) and calls before(s, distance) for every active
  // s < f, in order, with its distance to the new mean.
  template <class Before>
  void Merge(int32_t f, int32_t e, const CActivePositions& active, Before&& before) {
    SCentroidLinkage::MergeMeans(means_.data() + Offset(f), Mean(e), Size(f), Size(e), numVariables_);
    sizes_[static_cast<size_t>(f)] += sizes_[static_cast<size_t>(e)];
    sizes_[static_cast<size_t>(e)] = 0;
    for (int32_t s = active.First(); s < f; s = active.Next(s)) before(s, Compared(s, f));
  }

 private:
  size_t Offset(int32_t i) const { return static_cast<size_t>(i) * static_cast<size_t>(numVariables_); }

  int32_t n_;
  int32_t numVariables_;
  std::vector<double> means_;
  std::vector<int32_t> sizes_;
};

using CCentroidDistances = TMeanDistances<SCentroidLinkage>;
using CWardDistances = TMeanDistances<SWardLinkage>;
