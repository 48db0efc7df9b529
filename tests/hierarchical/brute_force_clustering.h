#pragma once
// An independent reference for the agglomeration tests: clusters kept as
// explicit member lists, the cluster distance recomputed from the members at
// every step, the same scan order and strict tie rule.
#include <cmath>
#include <cstdint>
#include <vector>

enum class EReferenceLinkage { kSingle, kCentroid, kComplete, kMeanPairwise, kWard };

using Points = std::vector<std::vector<double>>;
using Clusters = std::vector<std::vector<int>>;  // in order of each cluster's earliest point

inline double PointDistance(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (size_t v = 0; v < a.size(); ++v) sum += (a[v] - b[v]) * (a[v] - b[v]);
  return std::sqrt(sum);
}

inline std::vector<double> ClusterMean(const Points& points, const std::vector<int>& members) {
  std::vector<double> mean(points[0].size(), 0.0);
  for (int m : members)
    for (size_t v = 0; v < mean.size(); ++v) mean[v] += points[m][v];
  for (double& x : mean) x /= static_cast<double>(members.size());
  return mean;
}

// The sum of squared distances of the members to their mean.
inline double WithinSquares(const Points& p, const std::vector<int>& members) {
  const std::vector<double> mean = ClusterMean(p, members);
  double sum = 0.0;
  for (int m : members)
    for (size_t v = 0; v < mean.size(); ++v) sum += (p[m][v] - mean[v]) * (p[m][v] - mean[v]);
  return sum;
}

inline double ClusterDistance(const Points& p, const std::vector<int>& a, const std::vector<int>& b,
                              EReferenceLinkage linkage) {
  if (linkage == EReferenceLinkage::kWard) {
    // sqrt(2 * the growth of the within-group sum of squares).
    std::vector<int> both = a;
    both.insert(both.end(), b.begin(), b.end());
    const double growth = WithinSquares(p, both) - WithinSquares(p, a) - WithinSquares(p, b);
    return std::sqrt(2.0 * (growth > 0.0 ? growth : 0.0));
  }
  if (linkage == EReferenceLinkage::kCentroid)
    return PointDistance(ClusterMean(p, a), ClusterMean(p, b));
  double best = linkage == EReferenceLinkage::kSingle ? INFINITY : -INFINITY;
  double sum = 0.0;
  for (int i : a)
    for (int j : b) {
      const double d = PointDistance(p[i], p[j]);
      sum += d;
      if (linkage == EReferenceLinkage::kSingle ? d < best : d > best) best = d;
    }
  if (linkage == EReferenceLinkage::kMeanPairwise)
    return sum / (static_cast<double>(a.size()) * static_cast<double>(b.size()));
  return best;
}

// The clusters after every merge: result[g] holds the g-cluster state, for g
// from 1 to the number of points.
inline std::vector<Clusters> ReferenceAgglomeration(const Points& points, EReferenceLinkage linkage) {
  const int n = static_cast<int>(points.size());
  std::vector<Clusters> states(static_cast<size_t>(n) + 1);
  Clusters clusters;
  for (int i = 0; i < n; ++i) clusters.push_back({i});
  states[static_cast<size_t>(n)] = clusters;
  while (clusters.size() > 1) {
    double best = 1.7976931348623157e308;
    size_t f = 0, e = 0;
    for (size_t a = 0; a + 1 < clusters.size(); ++a)
      for (size_t b = a + 1; b < clusters.size(); ++b) {
        const double d = ClusterDistance(points, clusters[a], clusters[b], linkage);
        if (d < best) {
          best = d;
          f = a;
          e = b;
        }
      }
    clusters[f].insert(clusters[f].end(), clusters[e].begin(), clusters[e].end());
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(e));
    states[clusters.size()] = clusters;
  }
  return states;
}

// Labels 0..g-1 per point, in cluster order.
inline std::vector<int32_t> ClusterLabels(const Clusters& clusters, int n) {
  std::vector<int32_t> labels(static_cast<size_t>(n), -1);
  for (size_t c = 0; c < clusters.size(); ++c)
    for (int m : clusters[c]) labels[static_cast<size_t>(m)] = static_cast<int32_t>(c);
  return labels;
}
