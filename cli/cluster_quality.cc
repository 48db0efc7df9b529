#include "cli/cluster_quality.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "cli/data_set.h"
#include "foundation/thread_pool.h"

namespace {

// Sampled cases per block of the distance pass (the block's distances stay
// in the first-level cache) and rows per part of the threads' work.
constexpr size_t kCasesPerBlock = 512;
constexpr size_t kRowsPerPart = 32;

void MeasureDispersion(const CDataSet& data, const TVector<int32_t>& members, CClusterQuality& q) {
  const int32_t numVariables = data.NumVariables();
  const size_t k = static_cast<size_t>(q.k);
  std::vector<int64_t> sizes(k, 0);
  std::vector<double> sums(k * static_cast<size_t>(numVariables), 0.0);
  std::vector<double> total(static_cast<size_t>(numVariables), 0.0);
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    const int32_t g = members[i];
    if (g < 0) continue;
    ++sizes[static_cast<size_t>(g)];
    for (int32_t v = 0; v < numVariables; ++v) {
      sums[static_cast<size_t>(g) * numVariables + v] += data.Values(i)[v];
      total[static_cast<size_t>(v)] += data.Values(i)[v];
    }
  }
  q.assigned = 0;
  int32_t nonEmpty = 0;
  for (int64_t size : sizes) {
    q.assigned += static_cast<int32_t>(size);
    if (size > 0) ++nonEmpty;
  }
  q.smallest = static_cast<int32_t>(*std::min_element(sizes.begin(), sizes.end()));
  q.largest = static_cast<int32_t>(*std::max_element(sizes.begin(), sizes.end()));
  if (q.assigned == 0) return;
  // Member means of each group and of all assigned cases.
  for (size_t g = 0; g < k; ++g)
    for (int32_t v = 0; v < numVariables; ++v)
      if (sizes[g] > 0) sums[g * numVariables + v] /= static_cast<double>(sizes[g]);
  for (double& t : total) t /= q.assigned;
  double within = 0.0;
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    const int32_t g = members[i];
    if (g < 0) continue;
    for (int32_t v = 0; v < numVariables; ++v) {
      const double d = data.Values(i)[v] - sums[static_cast<size_t>(g) * numVariables + v];
      within += d * d;
    }
  }
  double between = 0.0;
  for (size_t g = 0; g < k; ++g) {
    if (sizes[g] == 0) continue;
    double squares = 0.0;
    for (int32_t v = 0; v < numVariables; ++v) {
      const double d = sums[g * numVariables + v] - total[static_cast<size_t>(v)];
      squares += d * d;
    }
    between += static_cast<double>(sizes[g]) * squares;
  }
  q.withinSS = within;
  if (nonEmpty >= 2 && q.assigned > nonEmpty && within > 0.0)
    q.calinskiHarabasz = between * (q.assigned - nonEmpty) / (within * (nonEmpty - 1));
}

// The sampled cases laid out for the silhouette's pass over their pairs.
// values[v * m + r]: variable v of sampled case r (variable-major, so that
// the distances from one case to a run of others vectorise across cases).
// For each solution s, members lists the sampled cases of each group in
// ascending order, group after group: with b = &bounds[slots[s] + s], group
// g of s spans members[base[s] + b[g] .. base[s] + b[g + 1]).
struct CSilhouetteLayout {
  CSilhouetteLayout(const CDataSet& data, const std::vector<int32_t>& sample, const std::vector<int32_t>& ks,
                    const std::vector<TVector<int32_t>>& memberships)
      : m(sample.size()), numVariables(static_cast<size_t>(data.NumVariables())), values(m * numVariables),
        numSolutions(ks.size()), ks(ks), slots(numSolutions + 1, 0), own(numSolutions * m) {
    for (size_t r = 0; r < m; ++r) {
      const TVector<double>& x = data.Values(sample[r]);
      for (size_t v = 0; v < numVariables; ++v) values[v * m + r] = x[static_cast<int32_t>(v)];
    }
    for (size_t s = 0; s < numSolutions; ++s) slots[s + 1] = slots[s] + static_cast<size_t>(ks[s]);
    numGroupSlots = slots.back();
    bounds.assign(numGroupSlots + numSolutions, 0);
    for (size_t s = 0; s < numSolutions; ++s) {
      int32_t* b = &bounds[slots[s] + s];
      for (size_t r = 0; r < m; ++r) {
        own[s * m + r] = memberships[s][sample[r]];
        if (own[s * m + r] >= 0) ++b[own[s * m + r] + 1];
      }
      for (int32_t g = 0; g < ks[s]; ++g) b[g + 1] += b[g];
    }
    // Solution s's lists start at base[s] in members; its bounds count from there.
    base.assign(numSolutions + 1, 0);
    for (size_t s = 0; s < numSolutions; ++s)
      base[s + 1] = base[s] + static_cast<size_t>(bounds[slots[s] + s + static_cast<size_t>(ks[s])]);
    members.resize(base.back());
    for (size_t s = 0; s < numSolutions; ++s) {
      std::vector<int32_t> next(bounds.begin() + static_cast<std::ptrdiff_t>(slots[s] + s),
                                bounds.begin() + static_cast<std::ptrdiff_t>(slots[s] + s + static_cast<size_t>(ks[s])));
      for (size_t r = 0; r < m; ++r) {
        const int32_t g = own[s * m + r];
        if (g >= 0) members[base[s] + static_cast<size_t>(next[static_cast<size_t>(g)]++)] = static_cast<int32_t>(r);
      }
    }
  }

  int32_t Count(size_t s, int32_t g) const {
    const int32_t* b = &bounds[slots[s] + s];
    return b[g + 1] - b[g];
  }

  // distances[q]: the distance from sampled case r to sampled case q, the
  // square root of the running sum over the variables in their order;
  // distances[r] is 0.
  void Distances(size_t r, double* __restrict distances) const {
    const double* __restrict x = values.data();
    for (size_t begin = 0; begin < m; begin += kCasesPerBlock) {
      const size_t end = std::min(m, begin + kCasesPerBlock);
      for (size_t q = begin; q < end; ++q) distances[q] = 0.0;
      for (size_t v = 0; v < numVariables; ++v) {
        const double* __restrict column = x + v * m;
        const double c = column[r];
        for (size_t q = begin; q < end; ++q) {
          const double d = column[q] - c;
          distances[q] += d * d;
        }
      }
      for (size_t q = begin; q < end; ++q) distances[q] = std::sqrt(distances[q]);
    }
    distances[r] = 0.0;
  }

  // widths[s]: the silhouette width of sampled case r in solution s (left
  // as it is where the case has no group), from its distances to every
  // sampled case. sums: scratch of numGroupSlots.
  void Widths(size_t r, const double* distances, double* sums, double* widths) const {
    for (size_t s = 0; s < numSolutions; ++s) {
      const int32_t* b = &bounds[slots[s] + s];
      const int32_t* list = &members[base[s]];
      double* groupSums = sums + slots[s];
      for (int32_t g = 0; g < ks[s]; ++g) {
        // Four running sums over the group's members in a fixed interleave,
        // so that the additions do not wait on one another.
        double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
        int32_t t = b[g];
        for (; t + 4 <= b[g + 1]; t += 4) {
          p0 += distances[list[t]];
          p1 += distances[list[t + 1]];
          p2 += distances[list[t + 2]];
          p3 += distances[list[t + 3]];
        }
        for (; t < b[g + 1]; ++t) p0 += distances[list[t]];
        groupSums[g] = (p0 + p1) + (p2 + p3);
      }
      const int32_t ownGroup = own[s * m + r];
      if (ownGroup < 0) continue;
      const int32_t ownCount = Count(s, ownGroup);
      if (ownCount < 2) continue;  // a single-member group has width 0
      const double a = groupSums[ownGroup] / static_cast<double>(ownCount - 1);
      double nearest = INFINITY;
      for (int32_t g = 0; g < ks[s]; ++g)
        if (g != ownGroup && Count(s, g) > 0)
          nearest = std::fmin(nearest, groupSums[g] / static_cast<double>(Count(s, g)));
      const double larger = std::fmax(a, nearest);
      if (larger > 0.0 && std::isfinite(nearest)) widths[s] = (nearest - a) / larger;
    }
  }

  const size_t m;             // sampled cases
  const size_t numVariables;
  std::vector<double> values;
  const size_t numSolutions;
  const std::vector<int32_t>& ks;
  std::vector<size_t> slots;  // slots[s]: where solution s's groups start among all groups
  size_t numGroupSlots = 0;
  std::vector<int32_t> own;   // own[s * m + r]: the group of sampled case r in solution s, or -1
  std::vector<int32_t> bounds;  // per solution, ks[s] + 1 running counts; solution s at slots[s] + s
  std::vector<size_t> base;     // base[s]: where solution s's lists start in members
  std::vector<int32_t> members;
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

std::vector<CClusterQuality> MeasureSolutions(const CDataSet& data, const std::vector<int32_t>& ks,
                                              const std::vector<TVector<int32_t>>& memberships,
                                              uint32_t sampleSeed, int32_t threads) {
  const size_t numSolutions = ks.size();
  std::vector<CClusterQuality> figures(numSolutions);
  for (size_t s = 0; s < numSolutions; ++s) {
    figures[s].k = ks[s];
    MeasureDispersion(data, memberships[s], figures[s]);
  }

  const std::vector<int32_t> sample = SilhouetteSample(data.NumCases(), kSilhouetteCaseLimit, sampleSeed);
  const CSilhouetteLayout layout(data, sample, ks, memberships);
  const size_t m = sample.size();
  // widths[r * numSolutions + s]: the width of sampled case r in solution s,
  // summed afterwards in case order whatever the number of threads.
  std::vector<double> widths(m * numSolutions, 0.0);
  const int32_t parts = static_cast<int32_t>((m + kRowsPerPart - 1) / kRowsPerPart);
  CThreadPool pool(ResolveThreadCount(threads));
  pool.Run(parts, [&](int32_t part) {
    std::vector<double> distances(m);
    std::vector<double> sums(layout.numGroupSlots);
    const size_t end = std::min(m, static_cast<size_t>(part + 1) * kRowsPerPart);
    for (size_t r = static_cast<size_t>(part) * kRowsPerPart; r < end; ++r) {
      layout.Distances(r, distances.data());
      layout.Widths(r, distances.data(), sums.data(), &widths[r * numSolutions]);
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
