/*
 * Gives a case its comparison, arithmetic and distances, so that the same record also serves as a
 * mean or a centre. Indexed access is range-checked, while the bulk loops read variables_ directly
 * and trust the other operand to be long enough.
 */
#include "model/case.h"

#include <cfloat>

#include "model/euclidean_distance.h"

bool CCase::operator==(const CCase& other) const {
  if (this == &other) return true;
  if (caseNumber_ != other.caseNumber_ || variables_.Size() != other.variables_.Size()) return false;
  // Values compare exactly, so a NaN makes two separate objects unequal, although an object still
  // equals itself through the shortcut above.
  for (int32_t v = 0; v < variables_.Size(); ++v)
    if (!(variables_[v] == other.variables_[v])) return false;
  return true;
}

double& CCase::operator[](int32_t i) {
  if (i < 0 || i >= variables_.Size())
    throw CBasicException(L"An attempt was made to access a case variable that does not exist.",
                          E_INVALIDARG);
  return variables_[i];
}

// Borrows the range check of the writable form; the cast is harmless because the value is returned
// as a copy.
double CCase::operator[](int32_t i) const { return const_cast<CCase&>(*this)[i]; }

CCase& CCase::operator+=(const CCase& other) {
  for (int32_t v = 0; v < variables_.Size(); ++v) variables_[v] += other.variables_[v];
  return *this;
}

CCase& CCase::operator/=(double divisor) {
  for (int32_t v = 0; v < variables_.Size(); ++v) variables_[v] /= divisor;
  return *this;
}

double CCase::Distance(const CCase& other) const {
  // A zero here would win every minimum search over a list that contains this object.
  if (this == &other) return DBL_MAX;
  return EuclideanDistance(variables_.Data(), other.variables_.Data(), variables_.Size());
}

TVector<double> CCase::Distances(const TVector<CCase>& list) const {
  TVector<double> result(list.Size());
  for (int32_t i = 0; i < list.Size(); ++i)
    result[i] = EuclideanDistance(variables_.Data(), list[i].variables_.Data(), variables_.Size());
  return result;
}

bool CCase::SetGroup(int32_t group, bool force) {
  if (!force && group == group_) return false;
  group_ = group;
  return true;
}

// The group is left as it was; a caller that reuses the object must set it separately.
void CCase::Reset(int32_t number, int32_t count, double value) {
  caseNumber_ = number;
  variables_.Resize(count);
  Fill(value);
}

void CCase::Fill(double value) {
  for (int32_t v = 0; v < variables_.Size(); ++v) variables_[v] = value;
}
