#include "hierarchical/spanning_tree_single_linkage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <queue>

#include "hierarchical/squared_sums.h"
#include "model/euclidean_distance.h"

namespace {

// A tree edge between cases a and b, with the squared distance sum of the pair.
struct CEdge {
  int32_t a;
  int32_t b;
  double sum;
};

// Prim's algorithm on the squared distance sums (the tree is a minimum
// spanning tree for their square roots too, the square root being monotone).
// The cases outside the tree are kept together at the front of a
// variable-major block, so that one kernel call measures them all against
// the case just added. Answers false when a sum is not finite, or when the
// host cancelled (cancel then says so).
bool SpanningTree(const CCaseMatrix& cases, std::vector<CEdge>& edges, CCancelPoll* cancel) {
  const int32_t n = cases.NumCases();
  const int32_t numVariables = cases.NumVariables();
  const size_t stride = static_cast<size_t>(n);
  // Column v of outside slot t at cols[v * stride + t]; slot t holds case ids[t].
  std::vector<double> cols(static_cast<size_t>(numVariables) * stride);
  std::vector<int32_t> ids(static_cast<size_t>(n) - 1);
  for (int32_t j = 1; j < n; ++j) {
    ids[static_cast<size_t>(j) - 1] = j;
    const double* x = cases.Row(j);
    for (int32_t v = 0; v < numVariables; ++v) cols[static_cast<size_t>(v) * stride + static_cast<size_t>(j) - 1] = x[v];
  }
  // best[t]: the smallest sum of slot t to the tree, reached from case from[t].
  std::vector<double> best(static_cast<size_t>(n) - 1, std::numeric_limits<double>::infinity());
  std::vector<int32_t> from(static_cast<size_t>(n) - 1, 0);
  std::vector<double> sums(static_cast<size_t>(n) - 1);
  edges.clear();
  edges.reserve(static_cast<size_t>(n) - 1);
  int32_t added = 0;
  for (int32_t outside = n - 1; outside > 0; --outside) {
    if (CancelRequested(cancel)) return false;
    SquaredSumsToPoint(cols.data(), stride, numVariables, cases.Row(added), outside,
                       sums.data());
    bool finite = true;
    int32_t nearest = 0;
    for (int32_t t = 0; t < outside; ++t) {
      const double s = sums[static_cast<size_t>(t)];
      finite = finite && s <= DBL_MAX;
      if (s < best[static_cast<size_t>(t)]) {
        best[static_cast<size_t>(t)] = s;
        from[static_cast<size_t>(t)] = added;
      }
      if (best[static_cast<size_t>(t)] < best[static_cast<size_t>(nearest)]) nearest = t;
    }
    if (!finite) return false;
    const size_t k = static_cast<size_t>(nearest);
    added = ids[k];
    edges.push_back(CEdge{from[k], added, best[k]});
    // The last slot moves into the one that joined.
    const size_t last = static_cast<size_t>(outside) - 1;
    ids[k] = ids[last];
    best[k] = best[last];
    from[k] = from[last];
    for (int32_t v = 0; v < numVariables; ++v)
      cols[static_cast<size_t>(v) * stride + k] = cols[static_cast<size_t>(v) * stride + last];
  }
  return true;
}

// The clusters while the tree's edges are replayed: union-find over cases,
// each root with its cluster's position (its earliest case) and its members
// as a chain.
class CTreeClusters {
 public:
  explicit CTreeClusters(int32_t n)
      : parent_(static_cast<size_t>(n)), position_(static_cast<size_t>(n)),
        head_(static_cast<size_t>(n)), tail_(static_cast<size_t>(n)), next_(static_cast<size_t>(n), -1) {
    for (int32_t i = 0; i < n; ++i) {
      const size_t s = static_cast<size_t>(i);
      parent_[s] = position_[s] = head_[s] = tail_[s] = i;
    }
  }
  int32_t Root(int32_t i) {
    while (parent_[static_cast<size_t>(i)] != i) {
      parent_[static_cast<size_t>(i)] = parent_[static_cast<size_t>(parent_[static_cast<size_t>(i)])];
      i = parent_[static_cast<size_t>(i)];
    }
    return i;
  }
  int32_t Position(int32_t root) const { return position_[static_cast<size_t>(root)]; }
  int32_t FirstMember(int32_t root) const { return head_[static_cast<size_t>(root)]; }
  int32_t NextMember(int32_t member) const { return next_[static_cast<size_t>(member)]; }
  // Joins the clusters of roots a and b; answers the new root.
  int32_t Join(int32_t a, int32_t b) {
    const size_t sa = static_cast<size_t>(a), sb = static_cast<size_t>(b);
    parent_[sb] = a;
    position_[sa] = std::min(position_[sa], position_[sb]);
    next_[static_cast<size_t>(tail_[sa])] = head_[sb];
    tail_[sa] = tail_[sb];
    return a;
  }

 private:
  std::vector<int32_t> parent_;
  std::vector<int32_t> position_;
  std::vector<int32_t> head_;
  std::vector<int32_t> tail_;
  std::vector<int32_t> next_;
};

// Resolves the merges of one distance level: the tree edges [first, last),
// all of the same distance w, join the clusters they touch into components.
// The full scan merges, of all the pairs of clusters at distance w, the pair
// whose first cluster comes first and then whose second does. The earliest
// cluster of a component therefore takes the component's clusters one by
// one, always the earliest cluster at distance w from what it holds (a tree
// edge shows that; otherwise a pair of members at distance w must be found),
// and the components follow one another in the order of their earliest
// clusters.
class CLevelResolver {
 public:
  CLevelResolver(const CCaseMatrix& cases, CTreeClusters& clusters, std::vector<CPositionMerge>& merges)
      : cases_(cases), clusters_(clusters), merges_(merges), local_(static_cast<size_t>(cases.NumCases()), -1) {}

  // Answers false when cancel saw the host cancel (the level is left unfinished).
  bool Resolve(const std::vector<CEdge>& edges, size_t first, size_t last, double w, CCancelPoll* cancel) {
    // The clusters touched, as local nodes, and the edges between them.
    roots_.clear();
    links_.clear();
    for (size_t i = first; i < last; ++i) {
      const int32_t a = Local(clusters_.Root(edges[i].a));
      const int32_t b = Local(clusters_.Root(edges[i].b));
      links_.emplace_back(a, b);
    }
    const int32_t count = static_cast<int32_t>(roots_.size());
    // Components of the nodes over the edges; each as a list of nodes.
    std::vector<int32_t> component(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) component[static_cast<size_t>(i)] = i;
    const auto find = [&](int32_t i) {
      while (component[static_cast<size_t>(i)] != i) i = component[static_cast<size_t>(i)] = component[static_cast<size_t>(component[static_cast<size_t>(i)])];
      return i;
    };
    neighbours_.assign(static_cast<size_t>(count), {});
    for (const auto& [a, b] : links_) {
      neighbours_[static_cast<size_t>(a)].push_back(b);
      neighbours_[static_cast<size_t>(b)].push_back(a);
      component[static_cast<size_t>(find(a))] = find(b);
    }
    // Nodes by position; a component's first node in that order leads it.
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) { return Position(x) < Position(y); });
    std::vector<std::vector<int32_t>> groups(static_cast<size_t>(count));
    std::vector<int32_t> leaders;
    for (int32_t node : order) {
      std::vector<int32_t>& group = groups[static_cast<size_t>(find(node))];
      if (group.empty()) leaders.push_back(find(node));
      group.push_back(node);
    }
    // Every node belongs to one component, so one reset serves them all.
    state_.assign(roots_.size(), kFar);
    bool finished = true;
    for (int32_t leader : leaders)
      if (!(finished = Absorb(groups[static_cast<size_t>(leader)], w, cancel))) break;
    for (int32_t root : roots_) local_[static_cast<size_t>(root)] = -1;
    return finished;
  }

  // Joins the clusters of the level's merges, after all of them were decided
  // (until then every test sees each node's members as the level found them).
  void FinishLevel() {
    for (const auto& [kept, removed] : pendingJoins_) {
      const int32_t a = clusters_.Root(roots_[static_cast<size_t>(kept)]);
      const int32_t b = clusters_.Root(roots_[static_cast<size_t>(removed)]);
      clusters_.Join(a, b);
    }
    pendingJoins_.clear();
  }

 private:
  int32_t Local(int32_t root) {
    int32_t& local = local_[static_cast<size_t>(root)];
    if (local < 0) {
      local = static_cast<int32_t>(roots_.size());
      roots_.push_back(root);
    }
    return local;
  }
  int32_t Position(int32_t node) const { return clusters_.Position(roots_[static_cast<size_t>(node)]); }

  // Whether some member of node x and some member of node y are at distance w.
  bool AtDistance(int32_t x, int32_t y, double w) const {
    const int32_t numVariables = cases_.NumVariables();
    for (int32_t a = clusters_.FirstMember(roots_[static_cast<size_t>(x)]); a >= 0; a = clusters_.NextMember(a))
      for (int32_t b = clusters_.FirstMember(roots_[static_cast<size_t>(y)]); b >= 0; b = clusters_.NextMember(b))
        if (std::sqrt(SquaredDistanceSum(cases_.Row(a), cases_.Row(b), numVariables)) <= w)
          return true;
    return false;
  }

  // One component, its nodes in position order: the first takes the others.
  // Answers false when cancel saw the host cancel.
  bool Absorb(const std::vector<int32_t>& nodes, double w, CCancelPoll* cancel) {
    if (nodes.size() < 2) return true;
    const int32_t lead = nodes[0];
    if (nodes.size() == 2) {
      Merge(lead, nodes[1], w);
      return true;
    }
    // Candidates at distance w from what the leader holds, earliest first.
    std::priority_queue<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int32_t>>,
                        std::greater<>> near;
    const auto take = [&](int32_t x) {
      state_[static_cast<size_t>(x)] = kTaken;
      for (int32_t y : neighbours_[static_cast<size_t>(x)])
        if (state_[static_cast<size_t>(y)] == kFar) {
          state_[static_cast<size_t>(y)] = kNear;
          near.emplace(Position(y), y);
        }
      for (size_t i = 1; i < nodes.size(); ++i) {
        const int32_t y = nodes[i];
        if (state_[static_cast<size_t>(y)] == kFar && AtDistance(x, y, w)) {
          state_[static_cast<size_t>(y)] = kNear;
          near.emplace(Position(y), y);
        }
      }
    };
    take(lead);
    while (!near.empty()) {
      if (CancelRequested(cancel)) return false;
      const int32_t next = near.top().second;
      near.pop();
      Merge(lead, next, w);
      take(next);
    }
    return true;
  }

  // Records the merge of node removed into node kept; the clusters are joined
  // when the level is finished.
  void Merge(int32_t kept, int32_t removed, double w) {
    merges_.push_back(CPositionMerge{Position(kept), Position(removed), w});
    pendingJoins_.emplace_back(kept, removed);
  }

 private:
  enum : int8_t { kFar = 0, kNear = 1, kTaken = 2 };
  const CCaseMatrix& cases_;
  CTreeClusters& clusters_;
  std::vector<CPositionMerge>& merges_;
  std::vector<int32_t> local_;  // per case root: its node in the level, or -1
  std::vector<int32_t> roots_;  // per node: its cluster's root
  std::vector<std::pair<int32_t, int32_t>> links_;
  std::vector<std::vector<int32_t>> neighbours_;
  std::vector<int8_t> state_;
  std::vector<std::pair<int32_t, int32_t>> pendingJoins_;
};

}  // namespace

bool SingleLinkageBySpanningTree(const CCaseMatrix& cases, std::vector<CPositionMerge>& merges,
                                 CCancelPoll* cancel) {
  const int32_t n = cases.NumCases();
  merges.clear();
  if (n < 2) return true;
  std::vector<CEdge> edges;
  if (!SpanningTree(cases, edges, cancel)) return false;
  std::sort(edges.begin(), edges.end(), [](const CEdge& x, const CEdge& y) { return x.sum < y.sum; });

  CTreeClusters clusters(n);
  CLevelResolver resolver(cases, clusters, merges);
  merges.reserve(edges.size());
  for (size_t first = 0; first < edges.size();) {
    // The edges of one distance: equal square roots are adjacent in the order of the sums.
    const double w = std::sqrt(edges[first].sum);
    size_t last = first + 1;
    while (last < edges.size() && std::sqrt(edges[last].sum) == w) ++last;
    if (last == first + 1) {
      const int32_t a = clusters.Root(edges[first].a);
      const int32_t b = clusters.Root(edges[first].b);
      const int32_t pa = clusters.Position(a), pb = clusters.Position(b);
      merges.push_back(CPositionMerge{std::min(pa, pb), std::max(pa, pb), w});
      clusters.Join(a, b);
    } else {
      if (!resolver.Resolve(edges, first, last, w, cancel)) return false;
      resolver.FinishLevel();
    }
    first = last;
  }
  return true;
}
