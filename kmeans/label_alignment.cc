/*
 * Matches groups greedily to those of the solution with one group fewer, settling one column per
 * row so that later rows cannot take it again.
 */
#include "kmeans/label_alignment.h"

#include "model/cross_tabulation.h"

TVector<int32_t> AlignGroupLabels(TMatrix<int32_t>& crossTab) {
  const int32_t rows = crossTab.Rows();
  const int32_t cols = crossTab.Cols();
  TVector<int32_t> p(cols);
  for (int32_t j = 0; j < cols; ++j) p[j] = j;
  for (int32_t i = 1; i < rows; ++i) {
    int32_t j = i;
    // If row 1 counts 5, 40 and 12 in columns 1 to 3, j becomes 2 and p changes from 0, 1, 2, 3 to
    // 0, 2, 1, 3.
    for (int32_t c = i + 1; c < cols; ++c)
      if (crossTab(i, c) > crossTab(i, j)) j = c;
    if (j == i) continue;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t t = crossTab(r, i);
      crossTab(r, i) = crossTab(r, j);
      crossTab(r, j) = t;
    }
    const int32_t t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
  return p;
}

TMatrix<int32_t> AlignmentCrossTab(int32_t k, const TVector<int32_t>& previous,
                                   const TVector<int32_t>& current) {
  TMatrix<int32_t> m;
  m.Resize(k, k + 1);
  FillCrossTabulation(previous.Data(), current.Data(), previous.Size(), k, k + 1, m.Data());
  return m;
}
