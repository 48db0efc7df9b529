#pragma once
// The closest-pair agglomeration without rescans of all pairs: every active
// cluster keeps its nearest neighbour among the active clusters after it in
// position order, and a heap gives the cluster whose neighbour is closest.
// This is the generic algorithm of Müllner, "Modern hierarchical,
// agglomerative clustering algorithms" (2011), with the ties resolved as the
// full scan resolves them, so it needs no property of the linkage
// (reducibility, monotone merge distances) and chooses exactly the pair that
// the scan of every active pair (k ascending, l > k ascending, strictly
// smaller wins, starting at the largest finite double) would choose.
//
// The invariant, for every active position i and every active j > i whose
// compared value qualifies (IsMergeable):
//   (nearest[i], neighbour[i]) <= (D(i, j), j) in lexicographic order,
// with nearest[i] = infinity when no candidate was known to qualify. A row
// whose entry is attained (neighbour active, D equal to nearest) therefore
// holds the first closest pair of that row, and the heap's smallest
// (nearest, row) among attained rows is the scan's choice. A merge of e into
// f can only lower D(s, f) for s < f (checked at once), replace row f
// (rescanned) and remove column e (rows left stale are rescanned when they
// reach the top of the heap).
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "hierarchical/cancel_poll.h"
#include "hierarchical/linkage_policies.h"

// The active positions of an agglomeration as a doubly linked list in position
// order; position n ends it.
class CActivePositions {
 public:
  explicit CActivePositions(int32_t n) : n_(n), next_(static_cast<size_t>(n) + 1), prev_(static_cast<size_t>(n) + 1) {
    for (int32_t i = 0; i <= n; ++i) {
      next_[static_cast<size_t>(i)] = i + 1;
      prev_[static_cast<size_t>(i)] = i - 1;
    }
    first_ = n > 0 ? 0 : n;
  }
  int32_t End() const { return n_; }
  int32_t First() const { return first_; }
  int32_t Next(int32_t i) const { return next_[static_cast<size_t>(i)]; }
  // REQUIRES: i active.
  void Remove(int32_t i) {
    const int32_t before = prev_[static_cast<size_t>(i)];
    const int32_t after = next_[static_cast<size_t>(i)];
    if (before >= 0) next_[static_cast<size_t>(before)] = after; else first_ = after;
    prev_[static_cast<size_t>(after)] = before;
    next_[static_cast<size_t>(i)] = -1;
  }
  bool IsActive(int32_t i) const { return next_[static_cast<size_t>(i)] >= 0; }

 private:
  int32_t n_;
  int32_t first_;
  std::vector<int32_t> next_;  // -1 for a removed position
  std::vector<int32_t> prev_;
};

// A binary min-heap of the positions 0..n-1 ordered by (keys[i], i); keys are
// never NaN. The heap reads the keys through the pointer it was given.
class CNeighbourHeap {
 public:
  CNeighbourHeap(const double* keys, int32_t n)
      : keys_(keys), heap_(static_cast<size_t>(n)), slot_(static_cast<size_t>(n)) {
    for (int32_t i = 0; i < n; ++i) heap_[static_cast<size_t>(i)] = slot_[static_cast<size_t>(i)] = i;
    for (int32_t i = n / 2 - 1; i >= 0; --i) SiftDown(i);
  }
  // REQUIRES: n > 0.
  int32_t Top() const { return heap_[0]; }
  // Restores the order after the key of position i changed either way.
  void Update(int32_t i) {
    const int32_t at = slot_[static_cast<size_t>(i)];
    if (at > 0 && Less(i, heap_[static_cast<size_t>((at - 1) / 2)]))
      SiftUp(at);
    else
      SiftDown(at);
  }

 private:
  bool Less(int32_t a, int32_t b) const {
    return keys_[a] < keys_[b] || (keys_[a] == keys_[b] && a < b);
  }
  void Place(int32_t at, int32_t i) {
    heap_[static_cast<size_t>(at)] = i;
    slot_[static_cast<size_t>(i)] = at;
  }
  void SiftUp(int32_t at) {
    const int32_t i = heap_[static_cast<size_t>(at)];
    while (at > 0) {
      const int32_t parent = (at - 1) / 2;
      const int32_t p = heap_[static_cast<size_t>(parent)];
      if (!Less(i, p)) break;
      Place(at, p);
      at = parent;
    }
    Place(at, i);
  }
  void SiftDown(int32_t at) {
    const int32_t n = static_cast<int32_t>(heap_.size());
    const int32_t i = heap_[static_cast<size_t>(at)];
    for (;;) {
      int32_t child = 2 * at + 1;
      if (child >= n) break;
      if (child + 1 < n && Less(heap_[static_cast<size_t>(child) + 1], heap_[static_cast<size_t>(child)])) ++child;
      const int32_t c = heap_[static_cast<size_t>(child)];
      if (!Less(c, i)) break;
      Place(at, c);
      at = child;
    }
    Place(at, i);
  }

  const double* keys_;
  std::vector<int32_t> heap_;  // positions in heap order
  std::vector<int32_t> slot_;  // heap slot of each position
};

// Agglomerates n clusters down to lowest (>= 1). TDistances provides
//   double Compared(int32_t i, int32_t j) const   // i < j, both active
//   void Merge(int32_t f, int32_t e, const CActivePositions& active, Before before)
//        // e into f (f < e, both still active in the list); updates every
//        // (s, f) and the sizes, and calls before(s, D(s, f)) for every
//        // active s < f in order
// (optionally also void NearestAfter(int32_t i, double& best, int32_t& found),
// the row scan below done by the distances themselves, with the same result)
// and TObserver
//   void Merged(int32_t f, int32_t e, double distance, int32_t clusters,
//               const CActivePositions& active)   // after the merge, e removed
// Answers the number of clusters left: lowest, or more when no qualifying
// pair was left (the caller decides whether that is a failure) or when cancel
// saw the host cancel (asked after every merge; its WasCanceled() tells).
template <class TDistances, class TObserver>
int32_t AgglomerateByNearestNeighbours(TDistances& distances, int32_t n, int32_t lowest,
                                       TObserver& observer, CCancelPoll* cancel = nullptr) {
  if (n <= lowest) return n;
  const double none = std::numeric_limits<double>::infinity();
  CActivePositions active(n);
  std::vector<double> nearest(static_cast<size_t>(n), none);
  std::vector<int32_t> neighbour(static_cast<size_t>(n), n);
  // The first closest qualifying neighbour of row i among the active j > i.
  const auto scanRow = [&](int32_t i) {
    double best = DBL_MAX;
    int32_t found = n;
    if constexpr (requires { distances.NearestAfter(i, best, found); }) {
      distances.NearestAfter(i, best, found);
    } else {
      for (int32_t j = active.Next(i); j < n; j = active.Next(j)) {
        const double d = distances.Compared(i, j);
        if (d < best) {
          best = d;
          found = j;
        }
      }
    }
    neighbour[static_cast<size_t>(i)] = found;
    nearest[static_cast<size_t>(i)] = found < n ? best : none;
  };
  // The first scan of every row costs as much as many merges: the host is
  // asked between rows too.
  for (int32_t i = 0; i < n; ++i) {
    if (CancelRequested(cancel)) return n;
    scanRow(i);
  }
  CNeighbourHeap heap(nearest.data(), n);

  for (int32_t clusters = n; clusters > lowest; --clusters) {
    if (CancelRequested(cancel)) return clusters;
    int32_t f = heap.Top();
    for (;;) {
      if (!(nearest[static_cast<size_t>(f)] < none)) return clusters;
      const int32_t e = neighbour[static_cast<size_t>(f)];
      if (active.IsActive(e) && distances.Compared(f, e) == nearest[static_cast<size_t>(f)]) break;
      scanRow(f);
      heap.Update(f);
      f = heap.Top();
    }
    const int32_t e = neighbour[static_cast<size_t>(f)];
    const double distance = nearest[static_cast<size_t>(f)];
    // Rows before f: D(s, f) may have dropped below their entry.
    const auto before = [&](int32_t s, double d) {
      double& key = nearest[static_cast<size_t>(s)];
      int32_t& to = neighbour[static_cast<size_t>(s)];
      if (IsMergeable(d) && (d < key || (d == key && f < to))) {
        key = d;
        to = f;
        heap.Update(s);
      }
    };
    // Distances that can leave the calls out where d is certainly above
    // nearest[s] (which changes nothing) are given the limits.
    if constexpr (requires { distances.Merge(f, e, active, before, nearest.data()); })
      distances.Merge(f, e, active, before, nearest.data());
    else
      distances.Merge(f, e, active, before);
    active.Remove(e);
    nearest[static_cast<size_t>(e)] = none;
    heap.Update(e);
    scanRow(f);
    heap.Update(f);
    observer.Merged(f, e, distance, clusters - 1, active);
  }
  return lowest;
}
