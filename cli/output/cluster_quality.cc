#include "cli/output/cluster_quality.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"

namespace {

// Sampled cases per block of the distance pass (the block's distances stay
// in the first-level cache) and rows per part of the threads' work.
constexpr size_t kCasesPerBlock = 512;
constexpr size_t kRowsPerPart = 32;
// The least work worth a thread of its own: values read, pairs of cases measured.
constexpr size_t kValuesPerThread = size_t{1} << 18;
constexpr size_t kPairsPerThread = size_t{1} << 22;

// What MeasureDispersion keeps of one solution between its two passes over
// the cases: the group sizes, the group sums (then means) and the sum (then
// mean) of every assigned case.
struct CDispersionSums {
  std::vector<int64_t> sizes;
  std::vector<double> sums;
  std::vector<double> total;
};

// The within-group sum of squares, the Calinski-Harabasz index and the sizes
// of S solutions at once (members[s] into q[s]). Each solution's sums are
// its own, in case order and variable order; measuring several in one pass
// over the cases only interleaves their additions, which otherwise wait on
// one another (every case adds to the same running sums).
template <int S>
void MeasureDispersionsOf(const CCaseValues& data, const TVector<int32_t>* const* members,
                          CClusterQuality* const* q) {
  const int32_t numVariables = data.NumVariables();
  const size_t V = static_cast<size_t>(numVariables);
  CDispersionSums d[S];
  const int32_t* groups[S];
  for (int s = 0; s < S; ++s) {
    const size_t k = static_cast<size_t>(q[s]->k);
    d[s].sizes.assign(k, 0);
    d[s].sums.assign(k * V, 0.0);
    d[s].total.assign(V, 0.0);
    groups[s] = members[s]->Data();
  }
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    const double* x = data.Values(i);
    for (int s = 0; s < S; ++s) {
      const int32_t g = groups[s][i];
      if (g < 0) continue;
      ++d[s].sizes[static_cast<size_t>(g)];
      double* sum = d[s].sums.data() + static_cast<size_t>(g) * V;
      double* total = d[s].total.data();
      for (size_t v = 0; v < V; ++v) {
        sum[v] += x[v];
        total[v] += x[v];
      }
    }
  }
  bool measured[S];
  int32_t nonEmpty[S];
  for (int s = 0; s < S; ++s) {
    CClusterQuality& figures = *q[s];
    const size_t k = static_cast<size_t>(figures.k);
    figures.assigned = 0;
    nonEmpty[s] = 0;
    for (int64_t size : d[s].sizes) {
      figures.assigned += static_cast<int32_t>(size);
      if (size > 0) ++nonEmpty[s];
    }
    figures.smallest = static_cast<int32_t>(*std::min_element(d[s].sizes.begin(), d[s].sizes.end()));
    figures.largest = static_cast<int32_t>(*std::max_element(d[s].sizes.begin(), d[s].sizes.end()));
    measured[s] = figures.assigned != 0;
    if (!measured[s]) continue;
    // Member means of each group and of all assigned cases.
    for (size_t g = 0; g < k; ++g)
      for (size_t v = 0; v < V; ++v)
        if (d[s].sizes[g] > 0) d[s].sums[g * V + v] /= static_cast<double>(d[s].sizes[g]);
    for (double& t : d[s].total) t /= figures.assigned;
  }
  double within[S];
  const double* means[S];
  for (int s = 0; s < S; ++s) {
    within[s] = 0.0;
    means[s] = d[s].sums.data();
  }
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    const double* x = data.Values(i);
    for (int s = 0; s < S; ++s) {
      const int32_t g = groups[s][i];
      if (g < 0) continue;
      const double* mean = means[s] + static_cast<size_t>(g) * V;
      for (size_t v = 0; v < V; ++v) {
        const double e = x[v] - mean[v];
        within[s] += e * e;
      }
    }
  }
  for (int s = 0; s < S; ++s) {
    if (!measured[s]) continue;
    CClusterQuality& figures = *q[s];
    double between = 0.0;
    for (size_t g = 0; g < static_cast<size_t>(figures.k); ++g) {
      if (d[s].sizes[g] == 0) continue;
      double squares = 0.0;
      for (size_t v = 0; v < V; ++v) {
        const double e = d[s].sums[g * V + v] - d[s].total[v];
        squares += e * e;
      }
      between += static_cast<double>(d[s].sizes[g]) * squares;
    }
    figures.withinSS = within[s];
    if (nonEmpty[s] >= 2 && figures.assigned > nonEmpty[s] && within[s] > 0.0)
      figures.calinskiHarabasz =
          between * (figures.assigned - nonEmpty[s]) / (within[s] * (nonEmpty[s] - 1));
  }
}

// Solutions measured together by one thread (MeasureDispersionsOf).
constexpr int32_t kDispersionsAtOnce = 8;

// The dispersion figures of solutions first..first+count-1 (count at most
// kDispersionsAtOnce), each figures[s].k set.
void MeasureDispersions(const CCaseValues& data, const std::vector<TVector<int32_t>>& memberships,
                        std::vector<CClusterQuality>& figures, size_t first, int32_t count) {
  const TVector<int32_t>* members[kDispersionsAtOnce];
  CClusterQuality* q[kDispersionsAtOnce];
  for (int32_t s = 0; s < count; ++s) {
    members[s] = &memberships[first + static_cast<size_t>(s)];
    q[s] = &figures[first + static_cast<size_t>(s)];
  }
  switch (count) {
    case 1: MeasureDispersionsOf<1>(data, members, q); break;
    case 2: MeasureDispersionsOf<2>(data, members, q); break;
    case 3: MeasureDispersionsOf<3>(data, members, q); break;
    case 4: MeasureDispersionsOf<4>(data, members, q); break;
    case 5: MeasureDispersionsOf<5>(data, members, q); break;
    case 6: MeasureDispersionsOf<6>(data, members, q); break;
    case 7: MeasureDispersionsOf<7>(data, members, q); break;
    default: MeasureDispersionsOf<8>(data, members, q); break;
  }
}

// Sum of values[list[t]] for t in begin..end-1, in four running sums over a
// fixed interleave so that the additions do not wait on one another.
double GatheredSum(const double* values, const int32_t* list, int32_t begin, int32_t end) {
  double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
  int32_t t = begin;
  for (; t + 4 <= end; t += 4) {
    p0 += values[list[t]];
    p1 += values[list[t + 1]];
    p2 += values[list[t + 2]];
    p3 += values[list[t + 3]];
  }
  for (; t < end; ++t) p0 += values[list[t]];
  return (p0 + p1) + (p2 + p3);
}

// Sum of values[begin..end-1], likewise.
double RangeSum(const double* values, size_t begin, size_t end) {
  double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
  size_t t = begin;
  for (; t + 4 <= end; t += 4) {
    p0 += values[t];
    p1 += values[t + 1];
    p2 += values[t + 2];
    p3 += values[t + 3];
  }
  for (; t < end; ++t) p0 += values[t];
  return (p0 + p1) + (p2 + p3);
}

// distances[u] for u in 0..m-1: the distance from case t to case u of
// values (variable-major, m cases), the square root of the running sum over
// the variables in their order. Vectorised across u only, so every build of
// it gives the same bits.
__attribute__((always_inline)) inline void DistanceRowBody(const double* __restrict values, size_t m,
                                                            size_t numVariables, size_t t,
                                                            double* __restrict distances) {
  for (size_t begin = 0; begin < m; begin += kCasesPerBlock) {
    const size_t end = std::min(m, begin + kCasesPerBlock);
    for (size_t u = begin; u < end; ++u) distances[u] = 0.0;
    for (size_t v = 0; v < numVariables; ++v) {
      const double* __restrict column = values + v * m;
      const double c = column[t];
      for (size_t u = begin; u < end; ++u) {
        const double d = column[u] - c;
        distances[u] += d * d;
      }
    }
    for (size_t u = begin; u < end; ++u) distances[u] = std::sqrt(distances[u]);
  }
}

void DistanceRowSse2(const double* values, size_t m, size_t numVariables, size_t t, double* distances) {
  DistanceRowBody(values, m, numVariables, t, distances);
}

// AVX2 without FMA: the same operations four cases at a time.
__attribute__((target("avx2"))) void DistanceRowAvx2(const double* values, size_t m, size_t numVariables,
                                                     size_t t, double* distances) {
  DistanceRowBody(values, m, numVariables, t, distances);
}

using TDistanceRow = void (*)(const double*, size_t, size_t, size_t, double*);

TDistanceRow PickDistanceRow() {
  return __builtin_cpu_supports("avx2") ? DistanceRowAvx2 : DistanceRowSse2;
}

// The sampled cases laid out for the silhouette's pass over their pairs.
// The cases are ordered by their groups in all the solutions together
// (their pattern), so that the cases of one pattern are adjacent: a case's
// distances to the members of a pattern are summed once, and each group's
// sum is the sum over its patterns. Nested solutions, such as the cuts of
// one hierarchy, have few patterns.
//   values[v * m + t]: variable v of the case at position t (variable-major,
//     so that the distances from one case to the others vectorise);
//   order[t]: the sampled case (index into the sample) at position t;
//   patterns: pattern p spans positions patternBounds[p] .. patternBounds[p + 1] - 1,
//     patternOf[t] is the pattern at position t, patternGroups[p * S + s] its group in
//     solution s (or -1);
//   with b = &bounds[slots[s] + s], group g of solution s is the patterns
//     groupPatterns[base[s] + b[g] .. base[s] + b[g + 1] - 1], counts[slots[s] + g] cases.
struct CSilhouetteLayout {
  CSilhouetteLayout(const CCaseValues& data, const std::vector<int32_t>& sample, const std::vector<int32_t>& ks,
                    const std::vector<TVector<int32_t>>& memberships)
      : m(sample.size()), numVariables(static_cast<size_t>(data.NumVariables())), numSolutions(ks.size()), ks(ks) {
    const size_t S = numSolutions;
    // groupsOf[r * S + s]: sampled case r's group in solution s.
    std::vector<int32_t> groupsOf(m * S);
    for (size_t r = 0; r < m; ++r)
      for (size_t s = 0; s < S; ++s) groupsOf[r * S + s] = memberships[s][sample[r]];
    order.resize(m);
    for (size_t r = 0; r < m; ++r) order[r] = static_cast<int32_t>(r);
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      const int32_t* gx = &groupsOf[static_cast<size_t>(x) * S];
      const int32_t* gy = &groupsOf[static_cast<size_t>(y) * S];
      for (size_t s = 0; s < S; ++s)
        if (gx[s] != gy[s]) return gx[s] < gy[s];
      return x < y;
    });
    values.resize(m * numVariables);
    for (size_t t = 0; t < m; ++t) {
      const double* x = data.Values(sample[static_cast<size_t>(order[t])]);
      for (size_t v = 0; v < numVariables; ++v) values[v * m + t] = x[v];
    }
    patternOf.resize(m);
    for (size_t t = 0; t < m; ++t) {
      const int32_t* g = &groupsOf[static_cast<size_t>(order[t]) * S];
      if (t == 0 || !std::equal(g, g + S, &groupsOf[static_cast<size_t>(order[t - 1]) * S])) {
        patternBounds.push_back(static_cast<int32_t>(t));
        patternGroups.insert(patternGroups.end(), g, g + S);
      }
      patternOf[t] = static_cast<int32_t>(patternBounds.size()) - 1;
    }
    patternBounds.push_back(static_cast<int32_t>(m));
    const size_t numPatterns = patternBounds.size() - 1;

    slots.assign(S + 1, 0);
    for (size_t s = 0; s < S; ++s) slots[s + 1] = slots[s] + static_cast<size_t>(ks[s]);
    numGroupSlots = slots.back();
    counts.assign(numGroupSlots, 0);
    bounds.assign(numGroupSlots + S, 0);
    base.assign(S + 1, 0);
    for (size_t s = 0; s < S; ++s) {
      int32_t* b = &bounds[slots[s] + s];
      for (size_t p = 0; p < numPatterns; ++p) {
        const int32_t g = patternGroups[p * S + s];
        if (g < 0) continue;
        ++b[g + 1];
        counts[slots[s] + static_cast<size_t>(g)] += patternBounds[p + 1] - patternBounds[p];
      }
      for (int32_t g = 0; g < ks[s]; ++g) b[g + 1] += b[g];
      base[s + 1] = base[s] + static_cast<size_t>(b[ks[s]]);
    }
    groupPatterns.resize(base.back());
    for (size_t s = 0; s < S; ++s) {
      std::vector<int32_t> next(bounds.begin() + static_cast<std::ptrdiff_t>(slots[s] + s),
                                bounds.begin() + static_cast<std::ptrdiff_t>(slots[s] + s + static_cast<size_t>(ks[s])));
      for (size_t p = 0; p < numPatterns; ++p) {
        const int32_t g = patternGroups[p * S + s];
        if (g >= 0) groupPatterns[base[s] + static_cast<size_t>(next[static_cast<size_t>(g)]++)] = static_cast<int32_t>(p);
      }
    }
  }

  size_t NumPatterns() const { return patternBounds.size() - 1; }
  int32_t Count(size_t s, int32_t g) const { return counts[slots[s] + static_cast<size_t>(g)]; }

  // distances[u]: the distance from the case at position t to the case at
  // position u, the square root of the running sum over the variables in
  // their order; distances[t] is 0.
  void Distances(size_t t, double* distances) const {
    distanceRow(values.data(), m, numVariables, t, distances);
    distances[t] = 0.0;
  }

  // widths[s]: the silhouette width in solution s of the case at position t
  // (left as it is where the case has no group), from its distances to every
  // position. patternSums: scratch of NumPatterns(); sums: of numGroupSlots.
  void Widths(size_t t, const double* distances, double* patternSums, double* sums, double* widths) const {
    const size_t numPatterns = NumPatterns();
    for (size_t p = 0; p < numPatterns; ++p)
      patternSums[p] = RangeSum(distances, static_cast<size_t>(patternBounds[p]), static_cast<size_t>(patternBounds[p + 1]));
    const int32_t* ownGroups = &patternGroups[static_cast<size_t>(patternOf[t]) * numSolutions];
    for (size_t s = 0; s < numSolutions; ++s) {
      const int32_t* b = &bounds[slots[s] + s];
      double* groupSums = sums + slots[s];
      for (int32_t g = 0; g < ks[s]; ++g) groupSums[g] = GatheredSum(patternSums, &groupPatterns[base[s]], b[g], b[g + 1]);
      const int32_t own = ownGroups[s];
      if (own < 0) continue;
      const int32_t ownCount = Count(s, own);
      if (ownCount < 2) continue;  // a single-member group has width 0
      const double a = groupSums[own] / static_cast<double>(ownCount - 1);
      double nearest = INFINITY;
      for (int32_t g = 0; g < ks[s]; ++g)
        if (g != own && Count(s, g) > 0) nearest = std::fmin(nearest, groupSums[g] / static_cast<double>(Count(s, g)));
      const double larger = std::fmax(a, nearest);
      if (larger > 0.0 && std::isfinite(nearest)) widths[s] = (nearest - a) / larger;
    }
  }

  const size_t m;  // sampled cases
  const size_t numVariables;
  const size_t numSolutions;
  const std::vector<int32_t>& ks;
  const TDistanceRow distanceRow = PickDistanceRow();
  std::vector<double> values;
  std::vector<int32_t> order;
  std::vector<int32_t> patternOf;
  std::vector<int32_t> patternBounds;
  std::vector<int32_t> patternGroups;
  std::vector<size_t> slots;  // slots[s]: where solution s's groups start among all groups
  size_t numGroupSlots = 0;
  std::vector<int32_t> counts;  // counts[slots[s] + g]: sampled cases in group g of solution s
  std::vector<int32_t> bounds;  // per solution, ks[s] + 1 running pattern counts; solution s at slots[s] + s
  std::vector<size_t> base;     // base[s]: where solution s's lists start in groupPatterns
  std::vector<int32_t> groupPatterns;
};

}  // namespace

std::vector<int32_t> SilhouetteSample(int32_t numCases, int32_t limit, uint32_t seed) {
  std::vector<int32_t> cases(static_cast<size_t>(numCases));
  for (int32_t i = 0; i < numCases; ++i) cases[static_cast<size_t>(i)] = i;
  if (numCases <= limit) return cases;
  // A partial Fisher-Yates shuffle; mt19937 is specified exactly by the
  // standard, and the bounded draws are made here, so every platform draws
  // the same sample.
  std::mt19937 generator(seed);
  for (int32_t i = 0; i < limit; ++i) {
    const uint32_t span = static_cast<uint32_t>(numCases - i);
    const uint32_t bound = UINT32_MAX - UINT32_MAX % span;
    uint32_t draw;
    do draw = static_cast<uint32_t>(generator()); while (draw >= bound);
    std::swap(cases[static_cast<size_t>(i)], cases[static_cast<size_t>(i) + draw % span]);
  }
  cases.resize(static_cast<size_t>(limit));
  std::sort(cases.begin(), cases.end());
  return cases;
}

namespace {

// The dispersion figures of every solution into figures (sized), a few
// solutions per part: as many as make a part for each thread, up to
// kDispersionsAtOnce. Each solution's sums keep their case order, whatever
// the parts.
void MeasureAllDispersions(const CCaseValues& data, const std::vector<int32_t>& ks,
                           const std::vector<TVector<int32_t>>& memberships, CThreadPool& pool,
                           std::vector<CClusterQuality>& figures) {
  const int32_t n = static_cast<int32_t>(ks.size());
  for (int32_t s = 0; s < n; ++s) figures[static_cast<size_t>(s)].k = ks[static_cast<size_t>(s)];
  const int32_t threads = std::max(1, pool.Threads());
  const int32_t each = std::clamp((n + threads - 1) / threads, 1, kDispersionsAtOnce);
  pool.Run((n + each - 1) / each, [&](int32_t part) {
    const int32_t first = part * each;
    MeasureDispersions(data, memberships, figures, static_cast<size_t>(first), std::min(each, n - first));
  });
}

}  // namespace

std::vector<CClusterQuality> MeasureDispersions(const CCaseValues& data, const std::vector<int32_t>& ks,
                                                const std::vector<TVector<int32_t>>& memberships,
                                                int32_t threads) {
  std::vector<CClusterQuality> figures(ks.size());
  const size_t values = static_cast<size_t>(data.NumCases()) * static_cast<size_t>(data.NumVariables());
  CThreadPool pool(ThreadsFor(threads, values * ks.size(), kValuesPerThread));
  MeasureAllDispersions(data, ks, memberships, pool, figures);
  return figures;
}

std::vector<CClusterQuality> MeasureSolutions(const CCaseValues& data, const std::vector<int32_t>& ks,
                                              const std::vector<TVector<int32_t>>& memberships,
                                              uint32_t sampleSeed, int32_t threads) {
  const size_t numSolutions = ks.size();
  std::vector<CClusterQuality> figures(numSolutions);
  const std::vector<int32_t> sample = SilhouetteSample(data.NumCases(), kSilhouetteCaseLimit, sampleSeed);
  const size_t m = sample.size();
  // Threads as the work is worth: the dispersion reads every value once per
  // solution, the silhouette measures every pair of sampled cases.
  const size_t values = static_cast<size_t>(data.NumCases()) * static_cast<size_t>(data.NumVariables());
  CThreadPool pool(std::max(ThreadsFor(threads, values * numSolutions, kValuesPerThread),
                            ThreadsFor(threads, m * m, kPairsPerThread)));
  MeasureAllDispersions(data, ks, memberships, pool, figures);

  const CSilhouetteLayout layout(data, sample, ks, memberships);
  // widths[r * numSolutions + s]: the width of sampled case r in solution s,
  // summed afterwards in case order whatever the number of threads.
  std::vector<double> widths(m * numSolutions, 0.0);
  const int32_t parts = static_cast<int32_t>((m + kRowsPerPart - 1) / kRowsPerPart);
  pool.Run(parts, [&](int32_t part) {
    std::vector<double> distances(m);
    std::vector<double> patternSums(layout.NumPatterns());
    std::vector<double> sums(layout.numGroupSlots);
    const size_t end = std::min(m, static_cast<size_t>(part + 1) * kRowsPerPart);
    for (size_t t = static_cast<size_t>(part) * kRowsPerPart; t < end; ++t) {
      layout.Distances(t, distances.data());
      const size_t r = static_cast<size_t>(layout.order[t]);
      layout.Widths(t, distances.data(), patternSums.data(), sums.data(), &widths[r * numSolutions]);
    }
  });
  for (size_t s = 0; s < numSolutions; ++s) {
    double total = 0.0;
    for (size_t r = 0; r < m; ++r) total += widths[r * numSolutions + s];
    int32_t n = 0, nonEmpty = 0;
    for (int32_t g = 0; g < ks[s]; ++g) {
      const int32_t c = layout.Count(s, g);
      n += c;
      if (c > 0) ++nonEmpty;
    }
    figures[s].silhouetteCases = n;
    if (nonEmpty >= 2 && n > nonEmpty) figures[s].silhouette = total / n;
  }
  return figures;
}
