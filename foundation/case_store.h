#pragma once
// CCaseStore: the variable labels, the number of variables and the cases in
// arrival order that every engine's computation class keeps, with the number
// of cases at the last estimation (estimation and results use the first that
// many cases).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/case.h"

class CCaseStore {
 public:
  // Replaces the labels. The first non-empty list fixes the number of
  // variables; later lists must match it, or "The number of variables does not
  // match the expected number." (E_FAIL) is raised and nothing changes. Cases
  // stored without values keep the count at 0: then only an empty list matches.
  void SetVariableLabels(const std::vector<std::wstring>& labels);
  // Appends a case (group -1). The first case with variables fixes the number
  // of variables when the labels have not and no case without values is
  // stored; a mismatch raises the same error as above and stores nothing. A value that is NaN or infinite raises
  // E_INVALIDARG naming the case number and the variable, and stores nothing.
  // Case numbers are not examined.
  void AddCase(int32_t caseNumber, const TVector<double>& variables);

  int32_t NumVariables() const { return numVariables_; }
  const std::vector<std::wstring>& Labels() const { return labels_; }
  int32_t NumCases() const { return static_cast<int32_t>(cases_.size()); }
  // Checked access; an index outside the list raises std::out_of_range.
  const CCase& Case(int32_t i) const { return cases_.at(static_cast<size_t>(i)); }

  // Records the current number of cases as the number at estimation, after
  // checking that their values keep every squared distance and sum of squares
  // representable (foundation/value_limits.h): data beyond the limit raise
  // E_FAIL naming a case, its value and the variable, and change nothing.
  void BeginEstimation();
  int32_t NumCasesAtEstimation() const { return numCasesAtEstimation_; }
  // Copies of the first NumCasesAtEstimation() cases, in arrival order.
  TVector<CCase> EstimationCases() const;

 private:
  int32_t numVariables_ = 0;
  std::vector<std::wstring> labels_;
  std::vector<CCase> cases_;
  int32_t numCasesAtEstimation_ = 0;
};
