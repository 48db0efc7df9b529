#pragma once
// TCondensedDistances<Policy>: the distances between the clusters of an
// agglomeration under a matrix linkage (CSingleLinkage, CCompleteLinkage,
// CMemberMeanLinkage), kept as the upper triangle only, N (N - 1) / 2 doubles,
// row after row, with the cluster sizes. It is the TDistances of
// AgglomerateByNearestNeighbours.
//
// For the linkages that compare the entries themselves (single, complete)
// the rows are also read directly, so that a row's nearest neighbour is the
// first least of one contiguous run of doubles, the clusters merged away
// left out by an offset of +infinity (FirstLeastOffset, the widest kernel);
// the fill records each row's first least entry.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/allocation.h"
#include "foundation/available_memory.h"
#include "foundation/basic_exception.h"
#include "foundation/large_pages.h"
#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "hierarchical/cancel_poll.h"
#include "hierarchical/linkage_policies.h"
#include "hierarchical/squared_sums.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "model/euclidean_distance.h"

// Raises E_OUTOFMEMORY with a message naming the cases and the bytes when a
// distance matrix of bytes for cases cases exceeds the memory available.
inline void RequireMatrixMemory(int32_t cases, uint64_t bytes) {
  const uint64_t available = AvailableMemoryBytes();
  if (bytes <= available) return;
  throw CBasicException(L"The distance matrix of " + std::to_wstring(cases) + L" cases needs " +
                            std::to_wstring(bytes) + L" bytes, more than the " +
                            std::to_wstring(available) + L" bytes available to the process.",
                        E_OUTOFMEMORY);
}

template <class Policy>
class TCondensedDistances {
 public:
  // Fills the Euclidean distance of every pair of cases, the rows split among
  // the threads of pool when it is given (each entry is computed alone, so
  // the split changes no bit). When cancel sees the host cancel, the filling
  // stops there (the caller asks cancel and drops the object). A matrix
  // larger than the memory available is refused before it is allocated
  // (RequireMatrixMemory); an allocation failure raises "The requested
  // amount of memory could not be allocated." (E_OUTOFMEMORY). The matrix is
  // given large pages where the system has them.
  // REQUIRES: every case has the same number of values.
  explicit TCondensedDistances(const CCaseMatrix& cases, CThreadPool* pool = nullptr,
                               CCancelPoll* cancel = nullptr)
      : n_(cases.NumCases()), sizes_(static_cast<size_t>(n_), 1), rowBase_(static_cast<size_t>(n_)) {
    const int64_t n = n_;
    const int64_t count = n * (n - 1) / 2;
    RequireMatrixMemory(n_, static_cast<uint64_t>(count) * sizeof(double));
    try {
      entries_.reset(new double[static_cast<size_t>(count > 0 ? count : 1)]);
      // Each merge reads a column, one row apart per entry.
      AdviseLargePages(entries_.get(), static_cast<size_t>(count) * sizeof(double));
    } catch (const std::bad_alloc&) {
      throw CBasicException(kOutOfMemoryMessage, E_OUTOFMEMORY);
    }
    // Entry (i, j), i < j, sits at i (n - 1) - i (i - 1) / 2 + (j - i - 1).
    for (int64_t i = 0; i < n; ++i)
      rowBase_[static_cast<size_t>(i)] = i * (n - 1) - i * (i - 1) / 2 - i - 1;
    // The cases variable-major, so that each row is one kernel call over the
    // cases after its own (each distance as EuclideanDistance gives it).
    const int32_t width = n_ > 0 ? cases.NumVariables() : 0;
    std::vector<double> cols(static_cast<size_t>(width) * static_cast<size_t>(n_));
    for (int32_t k = 0; k < n_; ++k)
      for (int32_t v = 0; v < width; ++v)
        cols[static_cast<size_t>(v) * static_cast<size_t>(n_) + static_cast<size_t>(k)] = cases.Row(k)[v];
    if constexpr (Policy::kComparesEntries) firstLeast_.resize(static_cast<size_t>(n_));
    const auto fillRows = [&](int32_t first, int32_t last) {
      for (int32_t k = first; k < last; ++k) {
        double* row = entries_.get() + Base(k) + k + 1;
        DistancesToPoint(cols.empty() ? nullptr : cols.data() + k + 1, static_cast<size_t>(n_), width,
                         cases.Row(k), n_ - k - 1, row);
        // The row is still in the cache: its first least, for the first scan.
        if constexpr (Policy::kComparesEntries)
          firstLeast_[static_cast<size_t>(k)] = k + 1 + FirstLeast(row, n_ - k - 1);
      }
    };
    // Rounds of parts of about equal numbers of entries, each round about
    // 2^26 squared differences per thread, so that a cancel is seen between
    // rounds: part p ends at the first row whose start passes p / parts of
    // all entries.
    const int32_t threads = pool != nullptr && count >= (int64_t{1} << 16) ? pool->Threads() : 1;
    const int64_t numVariables = n_ > 0 ? cases.NumVariables() : 0;
    const int64_t work = count * (numVariables > 0 ? numVariables : 1);
    const int32_t partsPerRound = threads > 1 ? 4 * threads : 1;
    const int64_t rounds = work / ((int64_t{1} << 26) * threads) + 1;
    const int64_t parts = rounds * partsPerRound;
    std::vector<int32_t> bounds(static_cast<size_t>(parts) + 1, n_);
    bounds[0] = 0;
    int32_t row = 0;
    for (int64_t p = 1; p < parts; ++p) {
      const int64_t target = static_cast<int64_t>(static_cast<double>(count) * static_cast<double>(p) /
                                                  static_cast<double>(parts));
      while (row < n_ && Base(row) + row + 1 < target) ++row;
      bounds[static_cast<size_t>(p)] = row;
    }
    for (int64_t r = 0; r < rounds; ++r) {
      if (CancelRequested(cancel)) return;
      const size_t first = static_cast<size_t>(r * partsPerRound);
      if (threads <= 1) {
        fillRows(bounds[first], bounds[first + 1]);
        continue;
      }
      pool->Run(partsPerRound, [&](int32_t p) {
        fillRows(bounds[first + static_cast<size_t>(p)], bounds[first + static_cast<size_t>(p) + 1]);
      });
    }
  }

  int32_t NumClusters() const { return n_; }
  int32_t Size(int32_t i) const { return sizes_[static_cast<size_t>(i)]; }

  // The compared value of clusters i < j.
  double Compared(int32_t i, int32_t j) const {
    return Policy::Compared(entries_[Base(i) + j], sizes_[static_cast<size_t>(i)], sizes_[static_cast<size_t>(j)]);
  }

  // The entries of row i: Row(i)[j] is the entry (i, j) for i < j < n.
  const double* Row(int32_t i) const
    requires Policy::kComparesEntries
  {
    return entries_.get() + Base(i);
  }
  // The first least entry of row i after i as the fill left it (n when no
  // entry qualifies), the first scan's answer.
  int32_t FirstLeastAtFill(int32_t i) const
    requires Policy::kComparesEntries
  {
    return firstLeast_[static_cast<size_t>(i)];
  }

  // The merge of e into f (f < e) in pieces, for the linkages that compare
  // the entries: MergeSizes first, then MergeColumns over any split of the
  // active positions into ranges of order (ascending), on any threads at
  // once. For every active s in positions[0..count) other than f and e,
  // (s, f) or (f, s) becomes Policy::Merged of it and the entry with e (the
  // entries with e are left as they are, to be left out of the scans by the
  // caller, which saves writing a cache line per row); before(s, value) is
  // called with the new entry of every such s < f, in order. Each s touches
  // only the entries of its own column or of row f at column s, so ranges
  // that share no position touch disjoint entries.
  void MergeSizes(int32_t f, int32_t e)
    requires Policy::kComparesEntries
  {
    sizes_[static_cast<size_t>(f)] += sizes_[static_cast<size_t>(e)];
    sizes_[static_cast<size_t>(e)] = 0;
  }
  template <class Before>
  void MergeColumns(int32_t f, int32_t e, const int32_t* positions, int32_t count,
                    const CActivePositions& active, Before&& before)
    requires Policy::kComparesEntries
  {
    double* entries = entries_.get();
    const int64_t baseF = Base(f), baseE = Base(e);
    // The column entries of rows some positions ahead are fetched while
    // these are worked on: far enough for the memory's latency at one line
    // per row, on the large pages. (Written out here: GCC drops a prefetch
    // left in a function of its own, which it takes for one without effects.)
    constexpr int32_t kAhead = 64;
    for (int32_t k = -kAhead; k < count; ++k) {
      if (k + kAhead < count) {
        const int32_t ahead = positions[k + kAhead];
        if (ahead < e) {
          const double* row = entries + Base(ahead);
          if (ahead < f) __builtin_prefetch(row + f);
          __builtin_prefetch(row + e);
        }
      }
      if (k < 0) continue;
      const int32_t s = positions[k];
      if (!active.IsActive(s) || s == f) continue;
      if (s < f) {
        const int64_t base = Base(s);
        const double merged = Policy::Merged(entries[base + f], entries[base + e]);
        entries[base + f] = merged;
        before(s, merged);
      } else if (s < e) {
        entries[baseF + s] = Policy::Merged(entries[baseF + s], entries[Base(s) + e]);
      } else if (s > e) {
        entries[baseF + s] = Policy::Merged(entries[baseF + s], entries[baseE + s]);
      }
    }
  }

  // Merges e into f (f < e): every other active s gets the entry
  // Policy::Merged((s, f), (s, e)); f takes e's size. Calls before(s, value)
  // with the new compared value of every active s < f, in order, in the same
  // pass over those rows.
  template <class Before>
  void Merge(int32_t f, int32_t e, const CActivePositions& active, Before&& before) {
    double* entries = entries_.get();
    const int32_t sizeF = sizes_[static_cast<size_t>(f)] + sizes_[static_cast<size_t>(e)];
    sizes_[static_cast<size_t>(f)] = sizeF;
    sizes_[static_cast<size_t>(e)] = 0;
    // s before f: column entries of rows s, each in a row of its own, so the
    // rows a few clusters ahead are fetched while these are worked on.
    constexpr int32_t kAhead = 32;
    int32_t ahead = active.First();
    for (int32_t i = 0; i < kAhead && ahead < e; ++i) ahead = active.Next(ahead);
    int32_t s = active.First();
    for (; s < f; s = active.Next(s)) {
      if (ahead < n_) {
        const double* row = entries + Base(ahead);
        if (ahead < f) __builtin_prefetch(row + f);
        __builtin_prefetch(row + e);
        ahead = active.Next(ahead);
      }
      const int64_t base = Base(s);
      const double merged = Policy::Merged(entries[base + f], entries[base + e]);
      entries[base + f] = merged;
      before(s, Policy::Compared(merged, sizes_[static_cast<size_t>(s)], sizeF));
    }
    // f < s < e: (f, s) in row f, (s, e) in row s.
    const int64_t baseF = Base(f);
    for (s = active.Next(f); s < e; s = active.Next(s)) {
      if (ahead < e) {
        __builtin_prefetch(entries + Base(ahead) + e);
        ahead = active.Next(ahead);
      }
      entries[baseF + s] = Policy::Merged(entries[baseF + s], entries[Base(s) + e]);
    }
    // s after e: both in rows f and e.
    const int64_t baseE = Base(e);
    for (s = active.Next(e); s < n_; s = active.Next(s))
      entries[baseF + s] = Policy::Merged(entries[baseF + s], entries[baseE + s]);
  }

 private:
  // Entry (i, j), i < j, sits at Base(i) + j.
  int64_t Base(int32_t i) const { return rowBase_[static_cast<size_t>(i)]; }

  int32_t n_;
  std::vector<int32_t> sizes_;
  std::vector<int64_t> rowBase_;
  std::unique_ptr<double[]> entries_;
  std::vector<int32_t> firstLeast_;  // per row, from the fill (kComparesEntries)
};
