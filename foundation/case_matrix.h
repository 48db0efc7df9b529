#pragma once
// CCaseMatrix: the values of an estimation's cases stored once, as one flat
// row-major block of doubles (case i's value v at i * NumVariables() + v),
// so that passes over the cases read contiguous memory and no case needs its
// own heap block.
#include <cstdint>

#include "foundation/case.h"
#include "foundation/case_store.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"

class CCaseMatrix {
 public:
  // The first count cases of list, nvars values each. REQUIRES: every one of
  // them holds at least nvars values.
  void Assign(const TVector<CCase>& list, int32_t count, int32_t nvars);
  // The store's first NumCasesAtEstimation() cases.
  void Assign(const CCaseStore& store);

  int32_t NumCases() const { return values_.Rows(); }
  int32_t NumVariables() const { return values_.Cols(); }
  const double* Data() const { return values_.Data(); }
  const double* Row(int32_t i) const {
    return values_.Data() + static_cast<int64_t>(i) * values_.Cols();
  }

 private:
  TMatrix<double> values_;
};
