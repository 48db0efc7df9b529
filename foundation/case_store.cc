#include "foundation/case_store.h"

namespace {
const wchar_t kVariableCountMismatch[] = L"The number of variables does not match the expected number.";
}

void CCaseStore::SetVariableLabels(const std::vector<std::wstring>& labels) {
  const int32_t count = static_cast<int32_t>(labels.size());
  if (numVariables_ == 0)
    numVariables_ = count;
  else if (count != numVariables_)
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  labels_ = labels;
}

void CCaseStore::AddCase(int32_t caseNumber, const TVector<double>& variables) {
  CCase c(caseNumber, variables);
  if (numVariables_ == 0)
    numVariables_ = c.NumVariables();
  else if (c.NumVariables() != numVariables_)
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  cases_.push_back(c);
}

TVector<CCase> CCaseStore::EstimationCases() const {
  TVector<CCase> result(numCasesAtEstimation_);
  for (int32_t i = 0; i < numCasesAtEstimation_; ++i) result[i] = cases_[i];
  return result;
}
