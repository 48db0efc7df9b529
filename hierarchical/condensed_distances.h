#pragma once
// TCondensedDistances<Policy>: the distances between the clusters of an
// agglomeration under a matrix linkage (CSingleLinkage, CCompleteLinkage,
// CMemberMeanLinkage), kept as the upper triangle only, N (N - 1) / 2 doubles,
// row after row, with the cluster sizes. It is the TDistances of
// AgglomerateByNearestNeighbours.
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/allocation.h"
#include "foundation/available_memory.h"
#include "foundation/basic_exception.h"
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
  // stops there (the caller asks cancel and drops the object). As for the engines' containers, a matrix of
  // more than 32 bits of bytes (above 32,768 cases) counts as exhaustion
  // without asking the system; that and an allocation failure raise "The
  // requested amount of memory could not be allocated." (E_OUTOFMEMORY).
  // REQUIRES: every case has the same number of values.
  explicit TCondensedDistances(const CCaseMatrix& cases, CThreadPool* pool = nullptr,
                               CCancelPoll* cancel = nullptr)
      : n_(cases.NumCases()), sizes_(static_cast<size_t>(n_), 1), rowBase_(static_cast<size_t>(n_)) {
    const int64_t n = n_;
    const int64_t count = n * (n - 1) / 2;
    RequireMatrixMemory(n_, static_cast<uint64_t>(count) * sizeof(double));
    try {
      entries_.reset(new double[static_cast<size_t>(count > 0 ? count : 1)]);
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
    const auto fillRows = [&](int32_t first, int32_t last) {
      for (int32_t k = first; k < last; ++k)
        DistancesToPoint(cols.empty() ? nullptr : cols.data() + k + 1, static_cast<size_t>(n_), width,
                         cases.Row(k), n_ - k - 1, entries_.get() + Base(k) + k + 1);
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
};
