#pragma once
// The linkage rules as tiny inline policies, for the merge loops that are
// templated on them (one runtime switch on the linkage at each entry point).
//
// The linkages kept on a distance matrix between clusters:
//   Merged(kept, removed): the new entry between a third cluster s and the
//     merged cluster, from the entries (s, kept) and (s, removed);
//   Compared(entry, sizeA, sizeB): the value the closest-pair choice compares
//     for two clusters of those sizes.
// The engine's average linkage and Ward's linkage keep no matrix: they work on
// the cluster means (both merge them with CCentroidLinkage::MergeMeans) and
// measure the distance between two clusters from their means and sizes,
// Distance(meanA, meanB, sizeA, sizeB, numVariables).
//
// NaN and infinity: a pair qualifies as the closest only when its compared
// value is below the largest finite double (IsMergeable); NaN fails every
// comparison and so never qualifies, and neither do infinite values or
// values that overflow to them. The update rules keep whatever the
// comparisons written below give (single keeps (s, removed) only when it is
// smaller, so a NaN there is dropped while a NaN in (s, kept) stays). When no
// qualifying pair is left before the wanted number of clusters, the run fails
// with NoFiniteDistanceError.
#include <cfloat>
#include <cstdint>

#include "foundation/basic_exception.h"
#include "hierarchical/squared_sums.h"
#include "model/euclidean_distance.h"

// The smallest distance between members of the two clusters.
struct CSingleLinkage {
  static constexpr bool kComparesEntries = true;  // Compared is the entry itself
  static double Merged(double kept, double removed) { return removed < kept ? removed : kept; }
  static double Compared(double entry, int32_t, int32_t) { return entry; }
};

// The largest distance between members of the two clusters.
struct CCompleteLinkage {
  static constexpr bool kComparesEntries = true;
  static double Merged(double kept, double removed) { return removed > kept ? removed : kept; }
  static double Compared(double entry, int32_t, int32_t) { return entry; }
};

// The mean distance between members of the two clusters (the lite runner's
// average): the entry holds the sum of the member distances.
struct CMemberMeanLinkage {
  static constexpr bool kComparesEntries = false;
  static double Merged(double kept, double removed) { return kept + removed; }
  static double Compared(double entry, int32_t sizeA, int32_t sizeB) {
    return entry / (static_cast<double>(sizeA) * sizeB);
  }
};

// The distance between the cluster means (the full engine's average).
struct CCentroidLinkage {
  // The mean of the merged pair, evaluated left to right per variable:
  // (kept * sizeKept) / total + (removed * sizeRemoved) / total.
  static void MergeMeans(double* kept, const double* removed, int32_t sizeKept,
                         int32_t sizeRemoved, int32_t numVariables) {
    const double sizeF = sizeKept, sizeE = sizeRemoved;
    const double total = sizeF + sizeE;
    for (int32_t v = 0; v < numVariables; ++v)
      kept[v] = kept[v] * sizeF / total + removed[v] * sizeE / total;
  }
  static double Distance(const double* a, const double* b, int32_t, int32_t, int32_t numVariables) {
    return EuclideanDistance(a, b, numVariables);
  }
  // The same from the squared distance sum of the two means: the square root
  // of its key.
  static double FromSum(double sum, double, double) { return std::sqrt(sum); }
  static double KeyFromSum(double sum, double, double) { return sum; }
  // The same rule for the fused kernels (hierarchical/squared_sums.h).
  static constexpr EKeyRule kKeyRule = EKeyRule::kSum;
  // keys[t] = KeyFromSum(keys[t], sizeA, sizes[t]) for the clusters that
  // exist (sizes[t] > 0), +infinity for the others.
  static void Keys(double* keys, const double* sizes, double, int32_t count) {
    for (int32_t t = 0; t < count; ++t) keys[t] = sizes[t] == 0.0 ? __builtin_inf() : keys[t];
  }
};

// Ward's minimum variance: sqrt(2 * sizeA * sizeB / (sizeA + sizeB) * S), S the
// squared distance sum of the two means (in variable order), which is
// sqrt(2 * the growth of the within-group sum of squares that merging them
// makes). Two single cases are at their Euclidean distance, to the bit (the
// factor is exactly 1).
struct CWardLinkage {
  static double Distance(const double* a, const double* b, int32_t sizeA, int32_t sizeB,
                         int32_t numVariables) {
    return FromSum(SquaredDistanceSum(a, b, numVariables), sizeA, sizeB);
  }
  // The same from the squared distance sum of the two means.
  static double FromSum(double sum, double sizeA, double sizeB) {
    return std::sqrt(KeyFromSum(sum, sizeA, sizeB));
  }
  static double KeyFromSum(double sum, double na, double nb) {
    const double factor = 2.0 * na * nb / (na + nb);
    return factor * sum;
  }
  // The same rule for the fused kernels (hierarchical/squared_sums.h).
  static constexpr EKeyRule kKeyRule = EKeyRule::kWard;
  // keys[t] = KeyFromSum(keys[t], sizeA, sizes[t]) for the clusters that
  // exist (sizes[t] > 0), +infinity for the others, by the widest kernel.
  static void Keys(double* keys, const double* sizes, double sizeA, int32_t count) {
    WardKeys(keys, sizes, sizeA, count, keys);
  }
};

// LM_AVERAGE's two meanings, one name each: the full engine's average is the
// distance between the cluster means, the lite runner's (an ensemble's
// average-linkage base run) the mean distance between the members.
using CEngineAverageLinkage = CCentroidLinkage;
using CLiteAverageLinkage = CMemberMeanLinkage;

// Whether a compared value can be chosen as the closest pair.
inline bool IsMergeable(double value) { return value < DBL_MAX; }

// The failure of a run that has clusters left and no qualifying pair among them.
inline CBasicException NoFiniteDistanceError(int32_t clusters) {
  return CBasicException(
      FormatText(L"Cannot merge %d clusters into %d: no finite distance is left between them (the "
                 L"data hold values that are not finite or too large).",
                 clusters, clusters - 1),
      E_FAIL);
}
