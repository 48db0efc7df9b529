#pragma once
// The limits on case values that keep every number the engines compute
// representable, and the texts that name a variable and a value in messages.
//
// Values must be finite. Beyond that, with n cases and M_v the largest
// magnitude of variable v over them, the engines need
//     n² · Σ_v M_v²  ≤  DBL_MAX / 16.
// This bounds every squared distance between cases, group means and centres
// (each at most Σ_v (2 M_v)², a mean lying within M_v up to rounding), every
// running sum of them over the cases, and the sums, squared sums and sums of
// squares of the group means report (the square of a sum of n values is at
// most n² M_v²), with a factor of 16 to spare for rounding. Ordinary data are
// far inside it: with a million cases of ten variables, values up to about
// 1e147 in magnitude pass.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// "variable 2 (b)" when labels holds an entry for the 0-based v, else
// "variable 2".
std::wstring VariableName(const std::vector<std::wstring>& labels, int32_t v);

// value as printf's "%g" in the classic locale, whatever the process's
// locale; "nan", "inf" and "-inf" for the non-finite values.
std::wstring ValueText(double value);

// The 0-based index of the first of the count values that is NaN or
// infinite, or -1 when every one is finite.
int32_t FirstNonFiniteValue(const double* values, int32_t count);

// Accumulates the largest magnitude of each variable over rows of values,
// then checks the limit above.
class CMagnitudeCheck {
 public:
  explicit CMagnitudeCheck(int32_t numVariables);

  // Takes the count values of one row (those beyond numVariables are not
  // looked at); tag identifies the row for a message (e.g. its position).
  void Add(const double* values, int32_t count, int64_t tag);

  // Raises CBasicException (E_FAIL) when numCases² · Σ_v M_v² exceeds the
  // limit, naming the row (describe(tag), e.g. "Case 6"), the value and the
  // variable of the largest magnitude, and the magnitude that is safe in
  // every variable for this many cases.
  void Check(int32_t numCases, const std::vector<std::wstring>& labels,
             const std::function<std::wstring(int64_t)>& describe) const;

 private:
  std::vector<double> magnitude_;  // M_v
  std::vector<double> value_;      // a value of magnitude M_v
  std::vector<int64_t> tag_;       // the row that holds it
};
