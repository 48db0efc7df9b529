/*
 * Flattens cases row after row into one block sized before the copy, from either a list or a
 * store.
 */
#include "foundation/case_matrix.h"

void CCaseMatrix::Assign(const TVector<CCase>& list, int32_t count, int32_t nvars) {
  values_.Resize(count, nvars);
  double* out = values_.Data();
  for (int32_t i = 0; i < count; ++i) {
    const double* x = list[i].Variables().Data();
    for (int32_t v = 0; v < nvars; ++v) *out++ = x[v];
  }
}

void CCaseMatrix::Assign(const CCaseStore& store) {
  // Uses the count recorded by BeginEstimation, so cases added since then stay out.
  const int32_t count = store.NumCasesAtEstimation();
  const int32_t nvars = store.NumVariables();
  values_.Resize(count, nvars);
  double* out = values_.Data();
  for (int32_t i = 0; i < count; ++i) {
    const double* x = store.Case(i).Variables().Data();
    for (int32_t v = 0; v < nvars; ++v) *out++ = x[v];
  }
}
