#include "ensemble/case_order_prefix.h"

#include <algorithm>
#include <functional>
#include <utility>

// Round a of the exchange sort touches positions a and later only, so the
// first L positions are final after L rounds. Those rounds move the keys
// below the L-th largest key (the "small" ones) about, but the relative order
// of the other keys evolves as if the small ones were not there: a round
// swaps position a with every later record of the running maximum, so each
// record moves into the next record's place, whether a holds a small key or
// not, and no small key is ever a record once a large one has been passed.
// The sort of the large keys alone therefore yields the same prefix.
TVector<int32_t> ExchangeSortPrefix(const int32_t* keys, int32_t n, int32_t length) {
  const int32_t l = std::min(length, n);
  TVector<int32_t> prefix(l < 0 ? 0 : l);
  if (l <= 0) return prefix;

  TVector<int32_t> sorted(n);
  for (int32_t i = 0; i < n; ++i) sorted[i] = keys[i];
  std::nth_element(sorted.Data(), sorted.Data() + (l - 1), sorted.Data() + n,
                   std::greater<int32_t>());
  const int32_t threshold = sorted[l - 1];

  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) m += keys[i] >= threshold;
  TVector<int32_t> key(m), index(m);
  for (int32_t i = 0, j = 0; i < n; ++i)
    if (keys[i] >= threshold) {
      key[j] = keys[i];
      index[j++] = i;
    }
  for (int32_t a = 0; a < l; ++a)
    for (int32_t b = a + 1; b < m; ++b)
      if (key[a] < key[b]) {
        std::swap(key[a], key[b]);
        std::swap(index[a], index[b]);
      }
  for (int32_t a = 0; a < l; ++a) prefix[a] = index[a];
  return prefix;
}

TVector<int32_t> RandomCaseOrderPrefix(int32_t n, int32_t length, CMTRandomGenerator& generator) {
  TVector<int32_t> keys(n);
  for (int32_t i = 0; i < keys.Size(); ++i) keys[i] = generator.NextKey();
  return ExchangeSortPrefix(keys.Data(), keys.Size(), length);
}
