/*
 * Holds a growing list of ids for one case and can turn it into an ordinary case whose variables
 * are those ids.
 */
#include "model/ensemble_case.h"

CEnsembleCase::CEnsembleCase(int32_t caseNumber, const TVector<int32_t>& ids)
    : caseNumber_(caseNumber) {
  for (int32_t i = 0; i < ids.Size(); ++i) ids_.push_back(ids[i]);
}

// Swapping with an empty temporary frees the memory, which clear() would keep as capacity.
void CEnsembleCase::Clear() { std::vector<int32_t>().swap(ids_); }

int32_t& CEnsembleCase::operator[](int32_t i) {
  if (i < 0 || i >= NumIds())
    throw CBasicException(L"An attempt was made to access a variable that does not exist.",
                          E_INVALIDARG);
  return ids_[i];
}

// Shares the checked version; nothing is written, as the id is returned by value.
int32_t CEnsembleCase::operator[](int32_t i) const { return const_cast<CEnsembleCase&>(*this)[i]; }

CCase CEnsembleCase::ToCase() const {
  TVector<double> values(NumIds());
  for (int32_t i = 0; i < NumIds(); ++i) values[i] = static_cast<double>(ids_[i]);
  return CCase(caseNumber_, values);
}
