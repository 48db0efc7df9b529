#include "hierarchical/spanning_tree_single_linkage.h"

#include <algorithm>
#include <limits>

#include "hierarchical/linkage_policies.h"
#include "model/euclidean_distance.h"

bool SingleLinkageBySpanningTree(const TVector<CCase>& cases, std::vector<SPositionMerge>& merges) {
  const int32_t n = cases.Size();
  merges.clear();
  if (n < 2) return true;
  const int32_t numVariables = cases[0].NumVariables();
  // Prim: best[j] is the distance of case j to the tree, from[j] its tree end.
  struct SEdge {
    int32_t a;
    int32_t b;
    double weight;
  };
  std::vector<SEdge> edges;
  edges.reserve(static_cast<size_t>(n) - 1);
  std::vector<double> best(static_cast<size_t>(n), std::numeric_limits<double>::infinity());
  std::vector<int32_t> from(static_cast<size_t>(n), 0);
  std::vector<int32_t> outside(static_cast<size_t>(n) - 1);  // cases not in the tree yet
  for (int32_t j = 1; j < n; ++j) outside[static_cast<size_t>(j) - 1] = j;
  int32_t added = 0;
  while (!outside.empty()) {
    // Every case outside moves to the case just added if that is nearer; the
    // first of the nearest to the tree joins it next.
    const double* a = cases[added].Variables().Data();
    size_t nearest = 0;
    for (size_t t = 0; t < outside.size(); ++t) {
      const int32_t j = outside[t];
      const double d = EuclideanDistance(a, cases[j].Variables().Data(), numVariables);
      if (!IsMergeable(d)) return false;
      if (d < best[static_cast<size_t>(j)]) {
        best[static_cast<size_t>(j)] = d;
        from[static_cast<size_t>(j)] = added;
      }
      if (best[static_cast<size_t>(j)] < best[static_cast<size_t>(outside[nearest])]) nearest = t;
    }
    added = outside[nearest];
    edges.push_back(SEdge{from[static_cast<size_t>(added)], added, best[static_cast<size_t>(added)]});
    outside[nearest] = outside.back();
    outside.pop_back();
  }
  std::sort(edges.begin(), edges.end(), [](const SEdge& x, const SEdge& y) { return x.weight < y.weight; });
  for (size_t i = 1; i < edges.size(); ++i)
    if (!(edges[i - 1].weight < edges[i].weight)) return false;  // tied weights

  // Union-find over cases; each root knows its cluster's smallest case, the
  // cluster's position.
  std::vector<int32_t> parent(static_cast<size_t>(n));
  std::vector<int32_t> position(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = position[static_cast<size_t>(i)] = i;
  const auto root = [&](int32_t i) {
    while (parent[static_cast<size_t>(i)] != i) {
      parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
      i = parent[static_cast<size_t>(i)];
    }
    return i;
  };
  merges.reserve(edges.size());
  for (const SEdge& edge : edges) {
    const int32_t ra = root(edge.a);
    const int32_t rb = root(edge.b);
    const int32_t pa = position[static_cast<size_t>(ra)];
    const int32_t pb = position[static_cast<size_t>(rb)];
    merges.push_back(SPositionMerge{std::min(pa, pb), std::max(pa, pb), edge.weight});
    parent[static_cast<size_t>(rb)] = ra;
    position[static_cast<size_t>(ra)] = std::min(pa, pb);
  }
  return true;
}
