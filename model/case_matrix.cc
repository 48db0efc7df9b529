/*
 * Keeps data_ aimed at a row-major block that is either this object's own owned_ or memory
 * borrowed from a case store. view_ records which, and copying depends on it to decide where the
 * new data_ points.
 */
#include "model/case_matrix.h"

CCaseMatrix::CCaseMatrix(const CCaseMatrix& other)
    : owned_(other.owned_), rows_(other.rows_), cols_(other.cols_), view_(other.view_) {
  // An owning copy must point into its own block, since other's goes away with other.
  data_ = view_ ? other.data_ : owned_.Data();
}

CCaseMatrix& CCaseMatrix::operator=(const CCaseMatrix& other) {
  if (this != &other) {
    owned_ = other.owned_;
    rows_ = other.rows_;
    cols_ = other.cols_;
    view_ = other.view_;
    data_ = view_ ? other.data_ : owned_.Data();
  }
  return *this;
}

void CCaseMatrix::Assign(const TVector<CCase>& list, int32_t count, int32_t nvars) {
  owned_.Resize(count, nvars);
  double* out = owned_.Data();
  for (int32_t i = 0; i < count; ++i) {
    const double* x = list[i].Variables().Data();
    for (int32_t v = 0; v < nvars; ++v) *out++ = x[v];
  }
  data_ = owned_.Data();
  rows_ = count;
  cols_ = nvars;
  view_ = false;
}

void CCaseMatrix::Assign(const CCaseStore& store) {
  // Drops any earlier copy, so its memory is not held while viewing.
  owned_ = TMatrix<double>();
  data_ = store.Values();
  rows_ = store.NumCasesAtEstimation();
  cols_ = store.NumVariables();
  view_ = true;
}
