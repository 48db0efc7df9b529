/*
 * Tallies pairs of group indices into one flat table.
 */
#include "model/cross_tabulation.h"

void FillCrossTabulation(const int32_t* first, const int32_t* second, int32_t n, int32_t rows,
                         int32_t cols, int32_t* table, const int32_t* weights) {
  for (int64_t c = 0; c < int64_t{rows} * cols; ++c) table[c] = 0;
  // Adding 1 moves -1 to index 0: with 4 columns, groups 2 and -1 meet in cell 12.
  for (int32_t i = 0; i < n; ++i)
    table[int64_t{first[i] + 1} * cols + (second[i] + 1)] += weights != nullptr ? weights[i] : 1;
}
