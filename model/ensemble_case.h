#pragma once
// CEnsembleCase: a case number and its group id in every ensemble solution, in
// solution order.
#include <cstdint>
#include <vector>

#include "model/case.h"

class CEnsembleCase {
 public:
  CEnsembleCase() = default;
  CEnsembleCase(int32_t caseNumber, const TVector<int32_t>& ids);
  CEnsembleCase(const CEnsembleCase&) = default;
  CEnsembleCase& operator=(const CEnsembleCase&) = default;
  virtual ~CEnsembleCase() = default;

  int32_t CaseNumber() const { return caseNumber_; }
  void SetCaseNumber(int32_t number) { caseNumber_ = number; }

  void Append(int32_t id) { ids_.push_back(id); }
  int32_t NumIds() const { return static_cast<int32_t>(ids_.size()); }
  // Removes every id and releases the list's storage.
  void Clear();

  // Checked access: an index outside 0..NumIds()-1 raises
  // "An attempt was made to access a variable that does not exist." (E_INVALIDARG).
  int32_t& operator[](int32_t i);
  int32_t operator[](int32_t i) const;

  // A case with the same number and one variable per id (the id as a double).
  CCase ToCase() const;

 private:
  int32_t caseNumber_ = 0;
  std::vector<int32_t> ids_;
};
