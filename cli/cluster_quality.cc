#include "cli/cluster_quality.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "cli/data_set.h"

namespace {

// Euclidean distance: the square root of the running sum over the variables.
double Distance(const TVector<double>& a, const TVector<double>& b) {
  double sum = 0.0;
  for (int32_t v = 0; v < a.Size(); ++v) {
    const double d = a[v] - b[v];
    sum += d * d;
  }
  return std::sqrt(sum);
}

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
                                              uint32_t sampleSeed) {
  const size_t numSolutions = ks.size();
  std::vector<CClusterQuality> figures(numSolutions);
  for (size_t s = 0; s < numSolutions; ++s) {
    figures[s].k = ks[s];
    MeasureDispersion(data, memberships[s], figures[s]);
  }

  // Silhouette: one pass over the pairs of sampled cases serves every
  // solution. offsets[s]: where solution s's k group sums start in sums.
  const std::vector<int32_t> sample = SilhouetteSample(data.NumCases(), kSilhouetteCaseLimit, sampleSeed);
  std::vector<size_t> offsets(numSolutions + 1, 0);
  for (size_t s = 0; s < numSolutions; ++s) offsets[s + 1] = offsets[s] + static_cast<size_t>(ks[s]);
  std::vector<std::vector<int64_t>> counts(numSolutions);
  for (size_t s = 0; s < numSolutions; ++s) {
    counts[s].assign(static_cast<size_t>(ks[s]), 0);
    for (int32_t i : sample)
      if (memberships[s][i] >= 0) ++counts[s][static_cast<size_t>(memberships[s][i])];
  }
  std::vector<double> sums(offsets.back());
  std::vector<double> widths(numSolutions, 0.0);
  for (int32_t i : sample) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int32_t j : sample) {
      if (j == i) continue;
      const double d = Distance(data.Values(i), data.Values(j));
      for (size_t s = 0; s < numSolutions; ++s)
        if (memberships[s][j] >= 0) sums[offsets[s] + static_cast<size_t>(memberships[s][j])] += d;
    }
    for (size_t s = 0; s < numSolutions; ++s) {
      const int32_t own = memberships[s][i];
      if (own < 0) continue;
      const int64_t ownCount = counts[s][static_cast<size_t>(own)];
      if (ownCount < 2) continue;  // a single-member group has width 0
      const double a = sums[offsets[s] + static_cast<size_t>(own)] / static_cast<double>(ownCount - 1);
      double b = INFINITY;
      for (int32_t g = 0; g < ks[s]; ++g)
        if (g != own && counts[s][static_cast<size_t>(g)] > 0)
          b = std::fmin(b, sums[offsets[s] + static_cast<size_t>(g)] /
                               static_cast<double>(counts[s][static_cast<size_t>(g)]));
      const double larger = std::fmax(a, b);
      if (larger > 0.0 && std::isfinite(b)) widths[s] += (b - a) / larger;
    }
  }
  for (size_t s = 0; s < numSolutions; ++s) {
    int32_t n = 0, nonEmpty = 0;
    for (int64_t c : counts[s]) {
      n += static_cast<int32_t>(c);
      if (c > 0) ++nonEmpty;
    }
    figures[s].silhouetteCases = n;
    if (nonEmpty >= 2 && n > nonEmpty) figures[s].silhouette = widths[s] / n;
  }
  return figures;
}
