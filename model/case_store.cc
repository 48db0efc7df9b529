/*
 * Collects cases into one growing value block with a parallel list of numbers, and the row offset
 * i * numVariables_ holds only because each stored case has the same number of values. AddCase and
 * SetVariableLabels both settle that number through FixVariableCount before they store anything.
 * BeginEstimation then marks how many cases count, and EstimationCases rebuilds just those as
 * records, so cases added later stay out until the next call.
 */
#include "model/case_store.h"

#include <new>

#include "model/value_limits.h"

namespace {
const wchar_t kVariableCountMismatch[] = L"The number of variables does not match the expected number.";
}

void CCaseStore::FixVariableCount(int32_t count) {
  // While the count is open every stored case has no values; a count fixed
  // now would not match them.
  if (numVariables_ == 0 && count > 0 && !numbers_.empty())
    throw CBasicException(kVariableCountMismatch, E_FAIL);
  if (numVariables_ == 0)
    numVariables_ = count;
  else if (count != numVariables_)
    throw CBasicException(kVariableCountMismatch, E_FAIL);
}

void CCaseStore::SetVariableLabels(const std::vector<std::wstring>& labels) {
  // Comes before the assignment, so a list of the wrong length leaves the old labels in place.
  FixVariableCount(static_cast<int32_t>(labels.size()));
  labels_ = labels;
}

void CCaseStore::AddCase(int32_t caseNumber, const TVector<double>& variables) {
  const int32_t count = variables.Size();
  // A refused case changes nothing, the open number of variables included.
  const int32_t bad = FirstNonFiniteValue(variables.Data(), variables.Size());
  if (bad >= 0)
    throw CBasicException(FormatText(L"Case %d has the value %ls for %ls; values must be finite numbers.",
                                     caseNumber, ValueText(variables[bad]).c_str(),
                                     VariableName(labels_, bad).c_str()),
                          E_FAIL);
  // Must precede the insertion: a row of another length would shift the offset of every later
  // case.
  FixVariableCount(count);
  // Either both lists grow or neither does.
  try {
    values_.insert(values_.end(), variables.Data(), variables.Data() + count);
    try {
      numbers_.push_back(caseNumber);
    } catch (const std::bad_alloc&) {
      // Takes the new row back out, since the number that belongs to it could not be stored.
      // Shrinking needs no memory, and the rethrow reaches the outer handler, which turns it into
      // the module's own exception.
      values_.resize(values_.size() - static_cast<size_t>(count));
      throw;
    }
  } catch (const std::bad_alloc&) {
    throw CBasicException(kOutOfMemoryMessage, E_OUTOFMEMORY);
  }
}

void CCaseStore::Reserve(int32_t cases, int32_t valuesPerCase) {
  // Sizes that make no sense are ignored, as reserving is only a matter of speed.
  if (cases <= 0 || valuesPerCase < 0) return;
  try {
    numbers_.reserve(static_cast<size_t>(cases));
    values_.reserve(static_cast<size_t>(cases) * static_cast<size_t>(valuesPerCase));
  } catch (const std::bad_alloc&) {
    throw CBasicException(kOutOfMemoryMessage, E_OUTOFMEMORY);
  }
}

CCase CCaseStore::Case(int32_t i) const {
  // Checks the index before any pointer is formed; a negative i becomes a huge size_t and is
  // refused too.
  const int32_t number = numbers_.at(static_cast<size_t>(i));
  TVector<double> values(numVariables_);
  const double* x = values_.data() + static_cast<size_t>(i) * numVariables_;
  for (int32_t v = 0; v < numVariables_; ++v) values[v] = x[v];
  return CCase(number, values);
}

void CCaseStore::BeginEstimation() {
  const int32_t n = NumCases();
  CMagnitudeCheck check(numVariables_);
  for (int32_t i = 0; i < n; ++i)
    check.Add(values_.data() + static_cast<size_t>(i) * numVariables_, numVariables_, i);
  // The tag is the row index given to Add, and it is turned into a case number only if a message
  // is needed.
  check.Check(n, labels_, [this](int64_t i) {
    return FormatText(L"Case %d", numbers_[static_cast<size_t>(i)]);
  });
  // Set last, so that data refused by the check leave the previous estimation's count standing.
  numCasesAtEstimation_ = n;
}

TVector<CCase> CCaseStore::EstimationCases() const {
  TVector<CCase> result(numCasesAtEstimation_);
  for (int32_t i = 0; i < numCasesAtEstimation_; ++i) result[i] = Case(i);
  return result;
}
