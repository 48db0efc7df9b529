#include "kmeans/membership_agreement.h"

double MembershipAgreement(int32_t k, const int32_t* a, const int32_t* b, int32_t n,
                           int32_t* table) {
  const int32_t size = k + 1;
  auto m = [&](int32_t r, int32_t c) -> int32_t& { return table[r * size + c]; };
  for (int32_t i = 0; i < size * size; ++i) table[i] = 0;
  for (int32_t i = 0; i < n; ++i) ++m(a[i] + 1, b[i] + 1);

  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i < k; ++i)
      for (int32_t j = i + 1; j <= k; ++j)
        if (m(i, i) + m(j, j) < m(i, j) + m(j, i)) {
          for (int32_t r = 0; r < size; ++r) {
            const int32_t t = m(r, i);
            m(r, i) = m(r, j);
            m(r, j) = t;
          }
          swapped = true;
        }
  }
  int32_t matched = 0;
  for (int32_t g = 0; g < size; ++g) matched += m(g, g);
  return ((static_cast<double>(matched) / n) * k - 1) / (k - 1);
}
