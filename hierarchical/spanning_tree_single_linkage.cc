#include "hierarchical/spanning_tree_single_linkage.h"

#include <algorithm>
#include <limits>

#include "foundation/euclidean_distance.h"
#include "hierarchical/linkage_policies.h"

bool SingleLinkageBySpanningTree(const TVector<CCase>& cases, std::vector<SPositionMerge>& merges,
                                 CThreadPool* pool) {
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
  // Updates the cases outside[first..last) with their distance to the case
  // just added; answers the first of them nearest to the tree (last when
  // the range is empty), or -1 for a distance that cannot be merged.
  const auto update = [&](int32_t added, size_t first, size_t last) -> int64_t {
    const double* a = cases[added].Variables().Data();
    size_t nearest = first;
    for (size_t t = first; t < last; ++t) {
      const int32_t j = outside[t];
      const double d = EuclideanDistance(a, cases[j].Variables().Data(), numVariables);
      if (!IsMergeable(d)) return -1;
      if (d < best[static_cast<size_t>(j)]) {
        best[static_cast<size_t>(j)] = d;
        from[static_cast<size_t>(j)] = added;
      }
      if (best[static_cast<size_t>(j)] < best[static_cast<size_t>(outside[nearest])]) nearest = t;
    }
    return static_cast<int64_t>(nearest);
  };
  const int32_t threads = pool != nullptr ? pool->Threads() : 1;
  std::vector<int64_t> partNearest(static_cast<size_t>(threads));
  int32_t added = 0;
  while (!outside.empty()) {
    const size_t remaining = outside.size();
    int64_t nearest = 0;
    if (threads <= 1 || remaining * static_cast<size_t>(numVariables) < 32768) {
      nearest = update(added, 0, remaining);
      if (nearest < 0) return false;
    } else {
      // Contiguous parts; the first nearest case of the earliest part wins,
      // as in the scan of the whole range.
      const auto bound = [&](int32_t p) { return remaining * static_cast<size_t>(p) / static_cast<size_t>(threads); };
      pool->Run(threads, [&](int32_t p) { partNearest[static_cast<size_t>(p)] = update(added, bound(p), bound(p + 1)); });
      nearest = -2;
      for (int32_t p = 0; p < threads; ++p) {
        const int64_t t = partNearest[static_cast<size_t>(p)];
        if (t < 0) return false;
        if (bound(p) == bound(p + 1)) continue;
        if (nearest == -2 ||
            best[static_cast<size_t>(outside[static_cast<size_t>(t)])] <
                best[static_cast<size_t>(outside[static_cast<size_t>(nearest)])])
          nearest = t;
      }
    }
    added = outside[static_cast<size_t>(nearest)];
    edges.push_back(SEdge{from[static_cast<size_t>(added)], added, best[static_cast<size_t>(added)]});
    outside[static_cast<size_t>(nearest)] = outside.back();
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
