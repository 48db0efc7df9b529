/*
 * Guards the engines' arithmetic against overflow and words the messages. CMagnitudeCheck is fed
 * row by row through Add, which remembers the largest magnitude of each variable with its signed
 * value and row tag. Check then combines these into one bound, and uses the remembered value and
 * tag to say which row is to blame.
 */
#include "model/value_limits.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "foundation/basic_exception.h"

namespace {
constexpr double kLimit = DBL_MAX / 16;
}  // namespace

std::wstring VariableName(const std::vector<std::wstring>& labels, int32_t v) {
  // Indexes are 0-based in code but 1-based in messages.
  std::wstring name = L"variable " + std::to_wstring(v + 1);
  if (v >= 0 && static_cast<size_t>(v) < labels.size() && !labels[static_cast<size_t>(v)].empty())
    name += L" (" + labels[static_cast<size_t>(v)] + L")";
  return name;
}

std::wstring ValueText(double value) {
  if (std::isnan(value)) return L"nan";
  if (std::isinf(value)) return value < 0 ? L"-inf" : L"inf";
  // std::to_chars with a precision is printf's conversion in the C locale.
  char text[32];
  // Six significant digits with sign and exponent, such as -1.23457e-308, fit easily in 32
  // characters. to_chars writes no terminator, so the string is built from r.ptr.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::wstring(text, r.ptr);
}

int32_t FirstNonFiniteValue(const double* values, int32_t count) {
  for (int32_t v = 0; v < count; ++v)
    if (!std::isfinite(values[v])) return v;
  return -1;
}

// Starting at -1 lets even a value of 0 replace it, so after one full row each variable has a real
// tag. The other two vectors take their size from magnitude_, which therefore has to be declared
// first.
CMagnitudeCheck::CMagnitudeCheck(int32_t numVariables)
    : magnitude_(static_cast<size_t>(numVariables > 0 ? numVariables : 0), -1.0),
      value_(magnitude_.size(), 0.0),
      tag_(magnitude_.size(), -1) {}

void CMagnitudeCheck::Add(const double* values, int32_t count, int64_t tag) {
  const size_t n = std::min(magnitude_.size(), static_cast<size_t>(count > 0 ? count : 0));
  for (size_t v = 0; v < n; ++v) {
    const double m = std::fabs(values[v]);
    // The strict comparison keeps the earliest row among equal magnitudes.
    if (m > magnitude_[v]) {
      magnitude_[v] = m;
      value_[v] = values[v];
      tag_[v] = tag;
    }
  }
}

void CMagnitudeCheck::Check(int32_t numCases, const std::vector<std::wstring>& labels,
                            const std::function<std::wstring(int64_t)>& describe) const {
  if (numCases <= 0 || magnitude_.empty()) return;
  const double n = numCases;
  double total = 0.0;  // n² Σ_v M_v², infinite once it overflows (or the values are not finite)
  size_t largest = 0;
  for (size_t v = 0; v < magnitude_.size(); ++v) {
    // Multiplying by n before squaring puts n² into each term. Overflow gives infinity, which
    // fails the comparison with the limit below as it should.
    const double scaled = n * magnitude_[v];
    total += scaled * scaled;
    if (magnitude_[v] > magnitude_[largest]) largest = v;
  }
  if (total <= kLimit) return;
  // Solves n² * variables * safe² = kLimit for safe. For a million cases of ten variables that is
  // about 1.06e153 / 1e6, or 1.06e147.
  const double variables = static_cast<double>(magnitude_.size());
  // Every variable within this magnitude keeps the total within the limit
  // (less a little, so that the six digits shown do not round above it).
  const double safe = std::sqrt(kLimit / variables) / n * (1.0 - 1e-5);
  throw CBasicException(
      FormatText(L"%ls has the value %ls for %ls, too large for the squared distances and sums of "
                 L"squares of %d cases to be represented; with %d cases and %d variable%ls, values "
                 L"up to %ls in magnitude are safe.",
                 describe(tag_[largest]).c_str(), ValueText(value_[largest]).c_str(),
                 VariableName(labels, static_cast<int32_t>(largest)).c_str(), numCases, numCases,
                 static_cast<int>(magnitude_.size()), magnitude_.size() == 1 ? L"" : L"s",
                 ValueText(safe).c_str()),
      E_FAIL);
}
