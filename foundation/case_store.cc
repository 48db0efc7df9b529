/*
 * Holds all stored cases to one number of variables, which either the labels or a case may fix,
 * and screens values twice: for finiteness as a case arrives, for magnitude when an estimation
 * begins. BeginEstimation then records the count that EstimationCases copies, so later cases wait
 * for its next call.
 */
#include "foundation/case_store.h"

#include "foundation/value_limits.h"

namespace {
const wchar_t kVariableCountMismatch[] = L"The number of variables does not match the expected number.";
}

void CCaseStore::SetVariableLabels(const std::vector<std::wstring>& labels) {
  const int32_t count = static_cast<int32_t>(labels.size());
  // While the count is open every stored case has no values; a count fixed
  // now would not match them.
  if (numVariables_ == 0 && count > 0 && !cases_.empty())
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  if (numVariables_ == 0)
    numVariables_ = count;
  else if (count != numVariables_)
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  // Reached only after the count checks, so a rejected list leaves the old labels in place.
  labels_ = labels;
}

void CCaseStore::AddCase(int32_t caseNumber, const TVector<double>& variables) {
  CCase c(caseNumber, variables);
  // A count of 0 with cases present means those cases are empty, and accepting values now would
  // mix row widths.
  if (numVariables_ == 0 && c.NumVariables() > 0 && !cases_.empty())
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  if (numVariables_ == 0)
    numVariables_ = c.NumVariables();
  else if (c.NumVariables() != numVariables_)
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  const int32_t bad = FirstNonFiniteValue(variables.Data(), variables.Size());
  if (bad >= 0)
    throw CBasicException(FormatText(L"Case %d has the value %ls for %ls; values must be finite numbers.",
                                     caseNumber, ValueText(variables[bad]).c_str(),
                                     VariableName(labels_, bad).c_str()),
                          E_INVALIDARG);
  cases_.push_back(c);
}

void CCaseStore::BeginEstimation() {
  const int32_t n = NumCases();
  CMagnitudeCheck check(numVariables_);
  for (int32_t i = 0; i < n; ++i) {
    const TVector<double>& values = cases_[static_cast<size_t>(i)].Variables();
    check.Add(values.Data(), values.Size(), i);
  }
  // The check knows cases by position; the callback turns a position into the host's case number
  // for the message.
  check.Check(n, labels_, [this](int64_t i) {
    return FormatText(L"Case %d", cases_[static_cast<size_t>(i)].CaseNumber());
  });
  // Set last, so a failed check keeps the previous estimation's count.
  numCasesAtEstimation_ = n;
}

TVector<CCase> CCaseStore::EstimationCases() const {
  TVector<CCase> result(numCasesAtEstimation_);
  for (int32_t i = 0; i < numCasesAtEstimation_; ++i) result[i] = cases_[i];
  return result;
}
