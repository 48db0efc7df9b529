#pragma once
// CIndicatorKMeans: the lite k-means runner's computation on indicator cases,
// done on their sparse form (CIndicatorPatterns) with the same bits: the same
// starting centres and generator draws, the same passes, the same means, the
// same memberships.
//
// How it stays exact:
// - Every centre is a mean of indicator values, a count over a size: the sum
//   of 0.0 and 1.0 values is exact in any order, so count / size is the
//   reference's mean bit for bit.
// - Cases with the same pattern have the same dense values, so every distance
//   the reference computes for them is the same; each pattern is assigned
//   once.
// - The nearest centre comes from the sparse form of the squared distance,
//   |c|^2 + h - 2 * (sum of c at the h hot positions), with a rigorous bound
//   on its rounding error and on that of the reference's running sum. Where
//   the bound cannot separate the nearest centre from every other one (exact
//   ties are common), the pattern's distances are computed the reference's
//   way: the running sum of squared differences in variable order, its square
//   root, the first strict minimum.
// - From the second pass on, a pattern whose distance bounds (an upper bound
//   to its centre, a lower bound to the others, moved with the centres as in
//   kmeans/pass_bounds.h) certify its centre keeps it without a distance.
// - The starts see the sampled cases densely and are the k-means starts
//   themselves, on the leading positions of the same random case order.
#include <cstdint>
#include <vector>

#include "ensemble/indicator_patterns.h"
#include "foundation/random_generator.h"
#include "foundation/vector.h"

class CIndicatorKMeans {
 public:
  // patterns must outlive the runner. One runner serves one thread.
  explicit CIndicatorKMeans(const CIndicatorPatterns& patterns);

  // What CKMeansEngineLite::Run(k, startMethod, seed) and then GetMemberships
  // give on the dense indicator cases, for effectiveSeed = EffectiveSeed(seed)
  // (the caller reads the clock, so that a runner never does): the generator
  // seeded with effectiveSeed as it is; start method 0 distance-based, 1
  // hierarchical-based, 2 density-based, any other from k zero centres; at
  // most 1000 passes. Answers true with memberships holding every case's
  // 0-based group, or false (memberships untouched) when there are fewer
  // cases than k. Raises the lite runner's error for k < 1.
  bool Run(int32_t k, int32_t startMethod, int32_t effectiveSeed, TVector<int32_t>& memberships);

  // The group of every distinct pattern in the last successful run (the
  // memberships are these, case by case).
  const std::vector<int32_t>& PatternGroups() const { return assignment_; }

  // Pattern assignments decided by the reference computation because the
  // bound could not certify the sparse one, over all runs so far.
  int64_t DenseDecisions() const { return denseDecisions_; }
  // Pattern assignments kept because their distance bounds certified them,
  // over all runs so far.
  int64_t BoundsKept() const { return boundsKept_; }

 private:
  void StartCentres(int32_t k, int32_t startMethod);
  // assignment_[p] = the nearest centre of pattern p under centres_; with
  // moved, the patterns whose distance bounds (moved by MeasureMoves since
  // the last assignment) certify their centre keep it.
  void AssignPatterns(int32_t k, bool moved);
  // move_ and moveOther_ for the move from centres_ to means_.
  void MeasureMoves(int32_t k);
  int32_t DenseNearest(int32_t p, int32_t k) const;
  // means_ from the assignment; true when they equal centres_ exactly.
  bool UpdateMeans(int32_t k);

  const CIndicatorPatterns& patterns_;
  CMTRandomGenerator generator_;
  int32_t t_ = 0;                 // variables per centre
  std::vector<double> centres_;   // k x t, row-major
  std::vector<double> means_;     // k x t
  std::vector<double> normSq_;    // k: running sum of squared centre values
  std::vector<double> estimate_;  // k: sparse squared distances of one pattern
  std::vector<double> bound_;     // k: their error bounds
  std::vector<int32_t> counts_;   // k x t: cases with a 1 at each variable
  std::vector<int32_t> sizes_;    // k
  std::vector<int32_t> assignment_;
  // Per pattern: bounds of the exact distance to its centre and to every
  // other; per centre: a bound of its last move, and of every other's.
  std::vector<double> upper_;
  std::vector<double> lower_;
  std::vector<double> move_;
  std::vector<double> moveOther_;
  int64_t denseDecisions_ = 0;
  int64_t boundsKept_ = 0;
};
