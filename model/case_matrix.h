#pragma once
// CCaseMatrix: the values of an estimation's cases as one flat row-major
// block of doubles (case i's value v at i * NumVariables() + v), so that
// passes over the cases read contiguous memory and no case needs its own heap
// block: its own copy, or a view of the case store's block.
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "model/case.h"
#include "model/case_store.h"

class CCaseMatrix {
 public:
  CCaseMatrix() = default;
  // A copy views what other views, or holds its own copy of other's values.
  CCaseMatrix(const CCaseMatrix& other);
  CCaseMatrix& operator=(const CCaseMatrix& other);
  // The first count cases of list, nvars values each. REQUIRES: every one of
  // them holds at least nvars values.
  void Assign(const TVector<CCase>& list, int32_t count, int32_t nvars);
  // A view of the store's first NumCasesAtEstimation() cases, no copy.
  // REQUIRES: the store outlives the view and gets no case while it is used.
  void Assign(const CCaseStore& store);

  int32_t NumCases() const { return rows_; }
  int32_t NumVariables() const { return cols_; }
  const double* Data() const { return data_; }
  const double* Row(int32_t i) const { return data_ + static_cast<int64_t>(i) * cols_; }

  // A second copy of the values in blocks of 8 cases, for searches that
  // read 8 cases' values lane by lane: value v of case 8 b + c at
  // Blocked() + (8 b * NumVariables()) + 8 v + c, the last block's missing
  // cases zero. Made by MakeBlocked when the values number at most
  // maxValues (8 bytes more a value); null otherwise, after Assign, and in
  // a copy.
  void MakeBlocked(int64_t maxValues);
  // The values up to which the k-means passes use the blocked copy: 32 MB,
  // which stays in cache with the rows; beyond it a pass waits on memory.
  static constexpr int64_t kBlockedValuesInCache = int64_t{4} << 20;
  const double* Blocked() const { return blocked_.empty() ? nullptr : blocked_.data(); }

 private:
  TMatrix<double> owned_;  // the values when not a view
  std::vector<double> blocked_;
  const double* data_ = nullptr;
  int32_t rows_ = 0;
  int32_t cols_ = 0;
  bool view_ = false;
};
