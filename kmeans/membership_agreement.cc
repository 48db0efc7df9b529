/*
 * Counts two membership arrays into a cross table and scores it; membership -1 takes row or column
 * 0, hence k + 1 of each.
 */
#include "kmeans/membership_agreement.h"

#include "model/replication.h"

double MembershipAgreement(int32_t k, const int32_t* a, const int32_t* b, int32_t n,
                           int32_t* table) {
  const int32_t size = k + 1;
  auto m = [&](int32_t r, int32_t c) -> int32_t& { return table[r * size + c]; };
  for (int32_t i = 0; i < size * size; ++i) table[i] = 0;
  for (int32_t i = 0; i < n; ++i) ++m(a[i] + 1, b[i] + 1);

  return CrossTabulationAgreement(k, table, n);
}
