#include "kmeans/case_order.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The exchange sort of the reference, outer loop a = 0..m-1 only: position a
// ends holding the same key and position as in the full sort, because the
// full sort never touches positions below a after its outer step a.
TVector<int32_t> ExchangeSortLeading(const TVector<int32_t>& keysIn, int32_t m) {
  const int32_t n = keysIn.Size();
  TVector<int32_t> keys = keysIn;
  TVector<int32_t> order(n);
  for (int32_t p = 0; p < n; ++p) order[p] = p;
  for (int32_t a = 0; a < m && a + 1 < n; ++a)
    for (int32_t b = a + 1; b < n; ++b)
      if (keys[a] < keys[b]) {
        std::swap(keys[a], keys[b]);
        std::swap(order[a], order[b]);
      }
  TVector<int32_t> leading(m);
  for (int32_t p = 0; p < m; ++p) leading[p] = order[p];
  return leading;
}

}  // namespace

TVector<int32_t> LeadingOrderFromKeys(const TVector<int32_t>& keys, int32_t m) {
  const int32_t n = keys.Size();
  if (m > n) m = n;
  if (m < 0) m = 0;
  if (m == 0) return TVector<int32_t>(0);

  // A min-heap (by key) of the m largest keys seen so far with their positions.
  // A key equal to the heap's smallest is not taken in; the largest such key is
  // remembered, because a tie at the boundary makes the order depend on the
  // exchange sort's moves.
  using Entry = std::pair<int32_t, int32_t>;  // key, position
  auto greater = [](const Entry& x, const Entry& y) { return x.first > y.first; };
  std::vector<Entry> heap;
  heap.reserve(static_cast<size_t>(m));
  bool boundaryTie = false;
  int32_t tieKey = 0;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t key = keys[p];
    if (static_cast<int32_t>(heap.size()) < m) {
      heap.emplace_back(key, p);
      std::push_heap(heap.begin(), heap.end(), greater);
      continue;
    }
    const int32_t smallest = heap.front().first;
    if (key < smallest) continue;
    if (key == smallest) {
      if (!boundaryTie || key > tieKey) tieKey = key;
      boundaryTie = true;
      continue;
    }
    std::pop_heap(heap.begin(), heap.end(), greater);
    heap.back() = Entry(key, p);
    std::push_heap(heap.begin(), heap.end(), greater);
  }

  // Descending keys; with distinct keys each key's position is where the
  // exchange sort puts it.
  std::sort(heap.begin(), heap.end(), greater);
  bool distinct = !(boundaryTie && tieKey >= heap.back().first);
  for (size_t i = 1; distinct && i < heap.size(); ++i)
    if (heap[i].first == heap[i - 1].first) distinct = false;
  if (!distinct) return ExchangeSortLeading(keys, m);

  TVector<int32_t> leading(m);
  for (int32_t i = 0; i < m; ++i) leading[i] = heap[static_cast<size_t>(i)].second;
  return leading;
}

TVector<int32_t> RandomCaseOrderLeading(int32_t n, int32_t m, CMTRandomGenerator& generator) {
  TVector<int32_t> keys(n);
  generator.NextKeys(keys.Data(), n);
  return LeadingOrderFromKeys(keys, m);
}
