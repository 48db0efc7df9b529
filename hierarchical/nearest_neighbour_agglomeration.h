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
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/spin_team.h"
#include "foundation/thread_pool.h"
#include "hierarchical/cancel_poll.h"
#include "hierarchical/linkage_policies.h"
#include "hierarchical/squared_sums.h"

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

// The heap's top row once its kept neighbour is still active and still at
// its kept distance (compared(f, e), the distance as the row scans compare
// it); a stale top row is scanned again (scanRow) and put back first. -1
// when the top row has no finite distance left.
template <class ScanRow, class Compared>
int32_t FreshTop(CNeighbourHeap& heap, const double* nearest, const int32_t* neighbour,
                 const CActivePositions& active, ScanRow& scanRow, Compared compared) {
  for (int32_t f = heap.Top();; f = heap.Top()) {
    if (!(nearest[f] < std::numeric_limits<double>::infinity())) return -1;
    const int32_t e = neighbour[f];
    if (active.IsActive(e) && compared(f, e) == nearest[f]) return f;
    scanRow(f);
    heap.Update(f);
  }
}

// The agglomeration on distances whose rows are read directly (see
// AgglomerateByNearestNeighbours); the same choices, merge by merge.
template <class TDistances, class TObserver>
int32_t AgglomerateOnRows(TDistances& distances, int32_t n, int32_t lowest, TObserver& observer,
                          CCancelPoll* cancel, CThreadPool* pool);

// Agglomerates n clusters down to lowest (>= 1). TDistances provides
//   double Compared(int32_t i, int32_t j) const   // i < j, both active
//   void Merge(int32_t f, int32_t e, const CActivePositions& active, Before before)
//        // e into f (f < e, both still active in the list); updates every
//        // (s, f) and the sizes, and calls before(s, D(s, f)) for every
//        // active s < f in order
// (optionally also void NearestAfter(int32_t i, double& best, int32_t& found),
// the row scan below done by the distances themselves, with the same result;
// or the row interface of TCondensedDistances for the linkages that compare
// the entries, Row, FirstLeastAtFill, MergeSizes and MergeColumns, which
// AgglomerateOnRows uses, sharing the merges out among the threads of pool
// when it is given and the data are large enough)
// and TObserver
//   void Merged(int32_t f, int32_t e, double distance, int32_t clusters,
//               const CActivePositions& active)   // after the merge, e removed
// Answers the number of clusters left: lowest, or more when no qualifying
// pair was left (the caller decides whether that is a failure) or when cancel
// saw the host cancel (asked after every merge; its WasCanceled() tells).
template <class TDistances, class TObserver>
int32_t AgglomerateByNearestNeighbours(TDistances& distances, int32_t n, int32_t lowest,
                                       TObserver& observer, CCancelPoll* cancel = nullptr,
                                       CThreadPool* pool = nullptr) {
  if (n <= lowest) return n;
  if constexpr (requires { distances.Row(0); })
    return AgglomerateOnRows(distances, n, lowest, observer, cancel, pool);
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
    const int32_t f = FreshTop(heap, nearest.data(), neighbour.data(), active, scanRow,
                               [&](int32_t i, int32_t j) { return distances.Compared(i, j); });
    if (f < 0) return clusters;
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

// The thresholds of the shared-out agglomeration: the team is used from this
// many cases on; a merge is split into parts of at least kRowsPerPart active
// positions, up to kPartsPerThread per thread (the team gives each thread a
// share of consecutive parts, and a thread done with its own takes the parts
// left in others', so that a thread held up by other work on the machine
// delays the merge by one part, not by its whole share); a stale row is
// scanned in segments of at least kSegment entries, one per thread, when it
// has twice that many.
struct CRowAgglomerationGrain {
  static constexpr int32_t kTeamCases = 2048;
  static constexpr int32_t kRowsPerPart = 256;
  static constexpr int32_t kPartsPerThread = 2;
  static constexpr int32_t kSegment = 2048;
};

// The agglomeration on rows read directly. Every row's nearest neighbour is
// the first least entry of its run of entries after it (the clusters merged
// away left out by an offset of +infinity), so the rescan of a stale row is
// one kernel call, and a merge visits the active positions through an array
// in order instead of the linked list. With a team, each merge's column
// updates are shared out in ranges of that array, each range also finding
// the first least of row f's entries in its span of columns, and a long
// rescan is shared out in segments of the row. Each part writes only the
// entries and neighbours of its own positions and records the new keys of
// its rows; the keys are set and the heap updated on the calling thread
// after the parts return, one key at a time (the heap restores its order
// after a single change). The heap's top is the least (key, row) in a total
// order, so neither the order of those updates nor the split changes a
// choice: every thread count gives the one-thread merges.
template <class TDistances, class TObserver>
int32_t AgglomerateOnRows(TDistances& distances, int32_t n, int32_t lowest, TObserver& observer,
                          CCancelPoll* cancel, CThreadPool* pool) {
  using Grain = CRowAgglomerationGrain;
  const double none = std::numeric_limits<double>::infinity();
  CActivePositions active(n);
  std::vector<double> nearest(static_cast<size_t>(n), none);
  std::vector<int32_t> neighbour(static_cast<size_t>(n), n);
  // Row i's neighbour found (n for none) and its key.
  const auto setNearest = [&](int32_t i, int32_t found) {
    neighbour[static_cast<size_t>(i)] = found;
    nearest[static_cast<size_t>(i)] = found < n ? distances.Row(i)[found] : none;
  };
  // 0.0 for the clusters that are active, +infinity for those merged away.
  std::vector<double> gone(static_cast<size_t>(n), 0.0);
  // The first least entry of row i in the active columns [from, to); to for
  // none.
  const auto leastIn = [&](int32_t i, int32_t from, int32_t to) {
    return from + FirstLeastOffset(distances.Row(i) + from, gone.data() + from, to - from);
  };
  // Of candidates in column order (column >= n for none), the first least.
  const auto firstOf = [&](int32_t i, const int32_t* found, int32_t count) {
    const double* row = distances.Row(i);
    int32_t best = n;
    for (int32_t p = 0; p < count; ++p)
      if (found[p] < n && (best == n || row[found[p]] < row[best])) best = found[p];
    return best;
  };
  for (int32_t i = 0; i < n; ++i) setNearest(i, distances.FirstLeastAtFill(i));
  CNeighbourHeap heap(nearest.data(), n);

  std::optional<CSpinTeam> team;
  if (pool != nullptr && pool->Threads() > 1 && n >= Grain::kTeamCases) team.emplace(*pool);
  const int32_t threads = team ? team->Threads() : 1;
  const int32_t maxParts = threads * Grain::kPartsPerThread;
  std::vector<int32_t> partFound(static_cast<size_t>(maxParts));
  // The rows whose key changes in each part, with the new key: the parts set
  // the neighbours of their rows and leave the keys, which the heap reads,
  // to the calling thread. Room for a whole part's rows is made beforehand,
  // so that no part allocates.
  struct CRekeyed {
    int32_t row;
    double key;
  };
  std::vector<std::vector<CRekeyed>> rekeyed(static_cast<size_t>(maxParts));
  for (std::vector<CRekeyed>& rows : rekeyed)
    rows.reserve(static_cast<size_t>(team ? std::max(n / maxParts, 2 * Grain::kRowsPerPart) + 2 : n));
  const auto share = [&](int32_t parts, auto&& task) {
    if (team)
      team->Run(parts, task);
    else
      for (int32_t p = 0; p < parts; ++p) task(p);
  };

  const auto scanRow = [&](int32_t i) {
    const int32_t length = n - i - 1;
    const int32_t parts = team ? std::min(threads, length / Grain::kSegment) : 1;
    if (parts <= 1) {
      setNearest(i, leastIn(i, i + 1, n));
      return;
    }
    share(parts, [&](int32_t p) {
      const int32_t from = i + 1 + static_cast<int32_t>(int64_t{length} * p / parts);
      const int32_t to = i + 1 + static_cast<int32_t>(int64_t{length} * (p + 1) / parts);
      const int32_t found = leastIn(i, from, to);
      partFound[static_cast<size_t>(p)] = found < to ? found : n;
    });
    setNearest(i, firstOf(i, partFound.data(), parts));
  };

  // The positions that were active when the array was last compacted, in
  // order; removed ones are skipped by the merges and dropped once they are
  // a quarter of it.
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  int32_t removedInOrder = 0;

  for (int32_t clusters = n; clusters > lowest; --clusters) {
    if (CancelRequested(cancel)) return clusters;
    const int32_t f = FreshTop(heap, nearest.data(), neighbour.data(), active, scanRow,
                               [&](int32_t i, int32_t j) { return distances.Row(i)[j]; });
    if (f < 0) return clusters;
    const int32_t e = neighbour[static_cast<size_t>(f)];
    const double distance = nearest[static_cast<size_t>(f)];
    distances.MergeSizes(f, e);
    // Left out of every scan from here on, those of this merge included.
    gone[static_cast<size_t>(e)] = none;
    const int32_t count = static_cast<int32_t>(order.size());
    const int32_t parts = team ? std::max(1, std::min(maxParts, count / Grain::kRowsPerPart)) : 1;
    share(parts, [&](int32_t p) {
      const int32_t first = static_cast<int32_t>(int64_t{count} * p / parts);
      const int32_t last = static_cast<int32_t>(int64_t{count} * (p + 1) / parts);
      std::vector<CRekeyed>& changed = rekeyed[static_cast<size_t>(p)];
      // Rows before f: (s, f) may have fallen below their key. A row left
      // stale (its neighbour e, or f at a grown entry) keeps its key, a lower
      // bound, and is scanned again when it reaches the top of the heap:
      // rows merged or lowered before that are never scanned again, and the
      // scans on the calling thread are shared out in segments.
      const auto before = [&](int32_t s, double d) {
        const double key = nearest[static_cast<size_t>(s)];
        int32_t& to = neighbour[static_cast<size_t>(s)];
        if (IsMergeable(d) && (d < key || (d == key && f < to))) {
          to = f;
          changed.push_back({s, d});
        }
      };
      distances.MergeColumns(f, e, order.data() + first, last - first, active, before);
      // Row f's columns in this range's span, all written above.
      const int32_t from = std::max(f + 1, p == 0 ? 0 : order[static_cast<size_t>(first)]);
      const int32_t to = std::max(from, p + 1 == parts ? n : order[static_cast<size_t>(last)]);
      const int32_t found = from < to ? leastIn(f, from, to) : to;
      partFound[static_cast<size_t>(p)] = found < to ? found : n;
    });
    // One key at a time: the heap restores its order after a single change.
    for (int32_t p = 0; p < parts; ++p) {
      for (const CRekeyed& row : rekeyed[static_cast<size_t>(p)]) {
        nearest[static_cast<size_t>(row.row)] = row.key;
        heap.Update(row.row);
      }
      rekeyed[static_cast<size_t>(p)].clear();
    }
    active.Remove(e);
    nearest[static_cast<size_t>(e)] = none;
    heap.Update(e);
    setNearest(f, firstOf(f, partFound.data(), parts));
    heap.Update(f);
    if (++removedInOrder * 4 > count) {
      order.clear();
      for (int32_t k = active.First(); k < n; k = active.Next(k)) order.push_back(k);
      removedInOrder = 0;
    }
    observer.Merged(f, e, distance, clusters - 1, active);
  }
  return lowest;
}
