/*
 * Keeps data_ pointing at the current values, whether they lie in owned_ or in a case store. Both
 * Assign forms and copy assignment drop the blocked copy, because it would still describe the
 * earlier values; MakeBlocked must then run again.
 */
#include "model/case_matrix.h"

CCaseMatrix::CCaseMatrix(const CCaseMatrix& other)
    : owned_(other.owned_), rows_(other.rows_), cols_(other.cols_), view_(other.view_) {
  // An owning copy must point into its own block, since other's pointer would dangle once other is
  // gone.
  data_ = view_ ? other.data_ : owned_.Data();
}

CCaseMatrix& CCaseMatrix::operator=(const CCaseMatrix& other) {
  if (this != &other) {
    owned_ = other.owned_;
    rows_ = other.rows_;
    cols_ = other.cols_;
    view_ = other.view_;
    data_ = view_ ? other.data_ : owned_.Data();
    blocked_ = std::vector<double>();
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
  blocked_.clear();
}

void CCaseMatrix::Assign(const CCaseStore& store) {
  owned_ = TMatrix<double>();
  data_ = store.Values();
  rows_ = store.NumCasesAtEstimation();
  cols_ = store.NumVariables();
  view_ = true;
  blocked_.clear();
}

void CCaseMatrix::MakeBlocked(int64_t maxValues) {
  blocked_.clear();
  // Rounds up to whole blocks, so 17 cases take 3 blocks, and the limit below counts the padding
  // too.
  const int64_t blocks = (static_cast<int64_t>(rows_) + 7) / 8;
  if (rows_ == 0 || cols_ == 0 || blocks * 8 * cols_ > maxValues) {
    blocked_.shrink_to_fit();
    return;
  }
  blocked_.assign(static_cast<size_t>(blocks * 8 * cols_), 0.0);
  for (int64_t i = 0; i < rows_; ++i) {
    // Case 10 is lane 2 of block 1: with 3 variables it starts at 26 and its values lie at 26, 34
    // and 42.
    double* block = blocked_.data() + (i / 8) * 8 * cols_ + i % 8;
    const double* x = data_ + i * cols_;
    for (int32_t v = 0; v < cols_; ++v) block[8 * v] = x[v];
  }
}
