#pragma once
// CCase: a case number, one value per variable and the group an iteration last
// gave it. Also serves as a point (group mean, starting centre), the group
// index standing in the case number.
#include <cstdint>

#include "foundation/vector.h"

class CCase {
 public:
  CCase() = default;
  CCase(int32_t caseNumber, const TVector<double>& variables)
      : caseNumber_(caseNumber), variables_(variables) {}
  CCase(const CCase&) = default;
  CCase& operator=(const CCase& other) {
    if (this != &other) {
      caseNumber_ = other.caseNumber_;
      variables_ = other.variables_;
      group_ = other.group_;
    }
    return *this;
  }
  virtual ~CCase() = default;

  // Equal case numbers, variable counts and exactly equal variables; the group
  // is not compared.
  bool operator==(const CCase& other) const;
  bool operator!=(const CCase& other) const { return !(*this == other); }

  int32_t CaseNumber() const { return caseNumber_; }
  int32_t NumVariables() const { return variables_.Size(); }

  // Checked access: an index outside 0..NumVariables()-1 raises
  // "An attempt was made to access a case variable that does not exist." (E_INVALIDARG).
  double& operator[](int32_t i);
  double operator[](int32_t i) const;

  // Unchecked view of the values, for inner loops.
  const TVector<double>& Variables() const { return variables_; }
  TVector<double>& Variables() { return variables_; }

  // Adds the other case's values position by position over this case's count.
  // REQUIRES: other.NumVariables() >= NumVariables().
  CCase& operator+=(const CCase& other);
  CCase& operator/=(double divisor);

  // Euclidean distance: the square root of the running sum of squared
  // differences over this case's variables. The distance from a case to the
  // very same object is the largest finite double.
  double Distance(const CCase& other) const;
  // The distance to every entry of list, in list order (an entry that is this
  // object gives 0 here).
  TVector<double> Distances(const TVector<CCase>& list) const;

  int32_t Group() const { return group_; }
  // Stores group when force is set or it differs from the current group;
  // answers whether it stored it.
  bool SetGroup(int32_t group, bool force);

  // Sets the case number, count variables all equal to value.
  void Reset(int32_t number, int32_t count, double value);
  void Fill(double value);

 private:
  int32_t caseNumber_ = 0;
  TVector<double> variables_;
  int32_t group_ = -1;
};
