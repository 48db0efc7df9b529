#pragma once
// CCaseStore: the variable labels, the number of variables and the cases in
// arrival order that every engine's computation class keeps, with the number
// of cases at the last estimation (estimation and results use the first that
// many cases). The values are held once, in one row-major block (case i's
// value v at i * NumVariables() + v), with the case numbers beside them.
#include <cstdint>
#include <string>
#include <vector>

#include "model/case.h"

class CCaseStore {
 public:
  // Replaces the labels. The first non-empty list fixes the number of
  // variables; later lists must match it, or "The number of variables does not
  // match the expected number." (E_FAIL) is raised and nothing changes. Cases
  // stored without values keep the count at 0: then only an empty list matches.
  void SetVariableLabels(const std::vector<std::wstring>& labels);
  // Appends a case (group -1). The first case with variables fixes the number
  // of variables when the labels have not and no case without values is
  // stored; a mismatch raises the same error as above and stores nothing. A
  // value that is NaN or infinite raises E_FAIL naming the case number and the
  // variable, and stores nothing.
  // Case numbers are not examined.
  void AddCase(int32_t caseNumber, const TVector<double>& variables);

  // Room for cases cases of valuesPerCase values in all, so that a host that
  // knows its size stores them without moving the block. Stores nothing.
  void Reserve(int32_t cases, int32_t valuesPerCase);

  int32_t NumVariables() const { return numVariables_; }
  const std::vector<std::wstring>& Labels() const { return labels_; }
  int32_t NumCases() const { return static_cast<int32_t>(numbers_.size()); }
  // Case i as a record (group -1), built on demand; an index outside the list
  // raises std::out_of_range.
  CCase Case(int32_t i) const;
  int32_t CaseNumber(int32_t i) const { return numbers_.at(static_cast<size_t>(i)); }
  // The value block: NumCases() rows of NumVariables() values. Valid until the
  // next AddCase.
  const double* Values() const { return values_.data(); }

  // Records the current number of cases as the number at estimation, after
  // checking that their values keep every squared distance and sum of squares
  // representable (model/value_limits.h): data beyond the limit raise
  // E_FAIL naming a case, its value and the variable, and change nothing.
  void BeginEstimation();
  int32_t NumCasesAtEstimation() const { return numCasesAtEstimation_; }
  // Copies of the first NumCasesAtEstimation() cases, in arrival order.
  TVector<CCase> EstimationCases() const;

 private:
  // Fixes the number of variables at count while it is open (0), or checks
  // count against it. Raises "The number of variables does not match the
  // expected number." (E_FAIL) for a count that differs from the fixed one,
  // or for a count above 0 while cases without values are stored.
  void FixVariableCount(int32_t count);

  int32_t numVariables_ = 0;
  std::vector<std::wstring> labels_;
  std::vector<int32_t> numbers_;
  std::vector<double> values_;
  int32_t numCasesAtEstimation_ = 0;
};
