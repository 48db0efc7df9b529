#pragma once
// TMeanDistances<Linkage>: the linkages measured between cluster means (the
// engine's average, CCentroidLinkage, and Ward's, CWardLinkage) with no
// matrix: every distance is computed when it is asked for, from the means as
// the reference computes them (the same operands, the same order), so
// O(N V) memory in all. It is the TDistances of AgglomerateByNearestNeighbours.
//
// Besides the means by position, a variable-major block holds the means of
// the clusters in position order, so that the squared sums from one mean to
// a whole run of clusters come from one vectorised kernel call
// (hierarchical/squared_sums.h), each sum in variable order as the reference
// computes it; the row scan and the merge's pass fuse the sums, the
// linkage's keys and the comparisons in one kernel that writes only what
// passes, and the first scan of every row takes the rows in groups, each
// slot's values read once for the group. Merged-away clusters stay in the block as dead slots until they
// are a thirty-second of the live ones; then the block is compacted (every
// pass reads the dead slots as well, and a compaction costs about one pass).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/vector.h"
#include "hierarchical/linkage_policies.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"
#include "hierarchical/squared_sums.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "model/euclidean_distance.h"

template <class Linkage>
class TMeanDistances {
 public:
  // The cluster rows hold means, not sums of the members' values.
  static constexpr bool kHoldsMeans = true;

  // REQUIRES: every case has the same number of values.
  explicit TMeanDistances(const CCaseMatrix& cases)
      : n_(cases.NumCases()),
        numVariables_(n_ > 0 ? cases.NumVariables() : 0),
        means_(static_cast<size_t>(n_) * static_cast<size_t>(numVariables_)),
        sizes_(static_cast<size_t>(n_), 1),
        block_(static_cast<size_t>(n_) * static_cast<size_t>(numVariables_)),
        slotOf_(static_cast<size_t>(n_)),
        positionAt_(static_cast<size_t>(n_)),
        sums_(static_cast<size_t>(n_)),
        passed_(static_cast<size_t>(n_)),
        slotSizes_(static_cast<size_t>(n_), 1.0),
        slots_(n_),
        live_(n_) {
    for (int32_t k = 0; k < n_; ++k) {
      slotOf_[static_cast<size_t>(k)] = positionAt_[static_cast<size_t>(k)] = k;
      for (int32_t v = 0; v < numVariables_; ++v) {
        const double x = cases.Row(k)[v];
        means_[Offset(k) + static_cast<size_t>(v)] = x;
        block_[Column(v) + static_cast<size_t>(k)] = x;
      }
    }
  }

  int32_t Size(int32_t i) const { return sizes_[static_cast<size_t>(i)]; }
  // The mean of the cluster at position i (numVariables values).
  const double* Mean(int32_t i) const { return means_.data() + Offset(i); }

  double Compared(int32_t i, int32_t j) const {
    return Linkage::Distance(Mean(i), Mean(j), Size(i), Size(j), numVariables_);
  }

  // The first active j > i with the smallest compared value below best (the
  // caller starts it at the largest finite double): sets best and found, or
  // leaves found as it is when no value is below best.
  void NearestAfter(int32_t i, double& best, int32_t& found) {
    const int32_t first = slotOf_[static_cast<size_t>(i)] + 1;
    const int32_t count = slots_ - first;
    if (count <= 0) return;
    // The smallest key (dead slots at +infinity, never below the largest
    // finite double): the square root being monotone, its root is the
    // smallest compared value.
    const CNearestKey nearest = NearestFrom(i, first, count);
    if (nearest.at < 0) return;
    const double d = std::sqrt(nearest.key);
    if (!(d < best)) return;
    int32_t at = nearest.at;
    // An earlier cluster whose key is a little larger can have the same root:
    // the first with that root wins, as in the scan. Every such key lies
    // within a relative 2^-51 of the smallest, so only when the next larger
    // key is that close are the keys before the smallest looked at again.
    const double near = nearest.key * (1.0 + 0x1p-49);
    if (nearest.above <= near && at > 0) {
      double* keys = sums_.data();
      SquaredSumsToPoint(Slots(first), Stride(), numVariables_, Mean(i), at, keys);
      Linkage::Keys(keys, slotSizes_.data() + first, Size(i), at);
      for (int32_t t = 0; t < at; ++t)
        if (keys[t] <= near && std::sqrt(keys[t]) == d) {
          at = t;
          break;
        }
    }
    best = d;
    found = positionAt_[static_cast<size_t>(first + at)];
  }

  // Merges e into f (f < e) and calls before(s, distance) for every active
  // s < f, in order, with its distance to the new mean. With limits, the
  // calls for which the distance is certainly above limits[s] are left out
  // (decided on the key, the square root taken only where it matters).
  template <class Before>
  void Merge(int32_t f, int32_t e, const CActivePositions&, Before&& before,
             const double* limits = nullptr) {
    merged_ = true;
    double* mean = means_.data() + Offset(f);
    CCentroidLinkage::MergeMeans(mean, Mean(e), Size(f), Size(e), numVariables_);
    sizes_[static_cast<size_t>(f)] += sizes_[static_cast<size_t>(e)];
    sizes_[static_cast<size_t>(e)] = 0;
    --live_;
    const int32_t slotF = slotOf_[static_cast<size_t>(f)];
    for (int32_t v = 0; v < numVariables_; ++v) block_[Column(v) + static_cast<size_t>(slotF)] = mean[v];
    slotSizes_[static_cast<size_t>(slotF)] = Size(f);
    slotSizes_[static_cast<size_t>(slotOf_[static_cast<size_t>(e)])] = 0.0;
    if (slotF > 0 && limits != nullptr) {
      // A root at most limit has a key within a relative 2^-51 of limit
      // squared: the kernel lists the slots whose keys pass that test (few).
      const int32_t passed = KeysWithinLimits(Slots(0), Stride(), numVariables_, mean, slotSizes_.data(),
                                              Size(f), Linkage::kKeyRule, slotF, limits,
                                              positionAt_.data(), passed_.data(), sums_.data());
      for (int32_t k = 0; k < passed; ++k)
        before(positionAt_[static_cast<size_t>(passed_[static_cast<size_t>(k)])],
               std::sqrt(sums_[static_cast<size_t>(k)]));
    } else if (slotF > 0) {
      SquaredSumsToPoint(Slots(0), Stride(), numVariables_, mean, slotF, sums_.data());
      // The keys of (s, f), s in the slots before f's (Ward's factor is
      // symmetric in the two sizes, to the bit).
      Linkage::Keys(sums_.data(), slotSizes_.data(), Size(f), slotF);
      for (int32_t t = 0; t < slotF; ++t) {
        if (slotSizes_[static_cast<size_t>(t)] == 0.0) continue;
        const int32_t s = positionAt_[static_cast<size_t>(t)];
        before(s, std::sqrt(sums_[static_cast<size_t>(t)]));
      }
    }
    if (slots_ > live_ + live_ / 32 + 32) Compact();
  }

 private:
  size_t Offset(int32_t i) const { return static_cast<size_t>(i) * static_cast<size_t>(numVariables_); }
  size_t Stride() const { return static_cast<size_t>(n_); }
  // The block from slot s on; without variables the block is empty and the
  // kernels read nothing from it.
  const double* Slots(int32_t s) const { return block_.empty() ? nullptr : block_.data() + s; }
  size_t Column(int32_t v) const { return static_cast<size_t>(v) * Stride(); }

  // NearestKey of position i over the slots first.. (count of them). Before
  // the first merge every position is in its own slot and the first scan
  // asks the rows in order: they are computed kNearestRows at a time (each
  // slot's values read once for the group), the answers of the next rows
  // kept for their calls.
  CNearestKey NearestFrom(int32_t i, int32_t first, int32_t count) {
    if (!merged_) {
      if (i >= earlyFrom_ && i < earlyFrom_ + kNearestRows) return early_[static_cast<size_t>(i - earlyFrom_)];
      if (i + kNearestRows <= slots_ && SameSizes(i)) {
        ScanGroup(i);
        return early_[0];
      }
    }
    return NearestKey(Slots(first), Stride(), numVariables_, Mean(i), slotSizes_.data() + first, Size(i),
                      Linkage::kKeyRule, count);
  }

  bool SameSizes(int32_t i) const {
    for (int32_t r = 1; r < kNearestRows; ++r)
      if (Size(i + r) != Size(i)) return false;
    return true;
  }

  // The answers of the rows i..i+kNearestRows-1 (slots as positions): the
  // slots after the group for all of them at once, then each row's few slots
  // inside the group, which come first.
  void ScanGroup(int32_t i) {
    const int32_t common = i + kNearestRows;
    const double* points[kNearestRows];
    for (int32_t r = 0; r < kNearestRows; ++r) points[r] = Mean(i + r);
    CNearestKey later[kNearestRows];
    NearestKeysOfRows(Slots(common), Stride(), numVariables_, points, slotSizes_.data() + common, Size(i),
                      Linkage::kKeyRule, slots_ - common, later);
    for (int32_t r = 0; r < kNearestRows; ++r) {
      const int32_t from = i + r + 1;
      const CNearestKey inside = NearestKey(Slots(from), Stride(), numVariables_, points[r],
                                            slotSizes_.data() + from, Size(i), Linkage::kKeyRule, common - from);
      early_[static_cast<size_t>(r)] = Joined(inside, later[r], common - from);
    }
    earlyFrom_ = i;
  }

  // The answer over two runs of slots, a's and then b's (whose slots count
  // from offset): the first strict minimum of both, and the smallest key
  // above it.
  static CNearestKey Joined(const CNearestKey& a, CNearestKey b, int32_t offset) {
    if (b.at < 0) return a;
    b.at += offset;
    if (a.at < 0) return b;
    const bool second = b.key < a.key;
    CNearestKey joined = second ? b : a;
    const CNearestKey& other = second ? a : b;
    const double next = other.key > joined.key ? other.key : other.above;
    if (next < joined.above) joined.above = next;
    return joined;
  }

  // Drops the dead slots, keeping the live ones in position order (the
  // slot bookkeeping first, then the block column by column).
  void Compact() {
    const int32_t used = slots_;
    int32_t kept = 0;
    for (int32_t t = 0; t < used; ++t) {
      const int32_t p = positionAt_[static_cast<size_t>(t)];
      if (sizes_[static_cast<size_t>(p)] == 0) continue;
      positionAt_[static_cast<size_t>(kept)] = p;
      slotSizes_[static_cast<size_t>(kept)] = slotSizes_[static_cast<size_t>(t)];
      passed_[static_cast<size_t>(kept)] = t;  // where the slot's values are now
      slotOf_[static_cast<size_t>(p)] = kept;
      ++kept;
    }
    for (int32_t v = 0; v < numVariables_; ++v) {
      double* column = block_.data() + Column(v);
      for (int32_t k = 0; k < kept; ++k) column[k] = column[passed_[static_cast<size_t>(k)]];
    }
    slots_ = kept;
  }

  int32_t n_;
  int32_t numVariables_;
  std::vector<double> means_;    // row-major, by position
  std::vector<int32_t> sizes_;   // by position; 0 once merged away
  std::vector<double> block_;    // variable-major, by slot (stride n_)
  std::vector<int32_t> slotOf_;      // the slot of each live position
  std::vector<int32_t> positionAt_;  // the position in each slot
  std::vector<double> sums_;     // kernel output
  std::vector<int32_t> passed_;  // the slots KeysWithinLimits lists; Compact's moves
  std::vector<double> slotSizes_;  // the size of the cluster in each slot, 0 for a dead one
  int32_t slots_;                // slots in use, live or dead
  bool merged_ = false;          // whether a merge has been made
  int32_t earlyFrom_ = -kNearestRows;  // the first row of early_
  CNearestKey early_[kNearestRows];    // the first scan's answers kept for rows earlyFrom_..
  int32_t live_;
};

using CCentroidDistances = TMeanDistances<CCentroidLinkage>;
using CWardDistances = TMeanDistances<CWardLinkage>;
