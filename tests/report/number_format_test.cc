/*
 * Checks that FormatDouble turns a printf-style wide format and one double into the text expected
 * of the C locale. A table of worked results covers flags, widths, rounding and non-finite values,
 * a second list holds formats that must throw, and a bulk comparison sets the function against
 * swprintf on fixed and pseudo-random values.
 */
#include "report/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/basic_exception.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FormatDoubleTest, FiniteAndNonFiniteValuesWithWidths) {
  // Width never cuts text off: -inf stays whole in a width of 2. Text outside the directive is
  // copied, so the space before %10.2lf makes 11 characters. Exact ties go to the even digit:
  // 0.125 gives 0.12 and 0.375 gives 0.38.
  struct {
    const wchar_t* format;
    double value;
    const wchar_t* expected;
  } cases[] = {
      {L" %10.2lf", 1234.567, L"    1234.57"},
      {L"%5.1lf", 3.14159, L"  3.1"},
      {L"%10.2lf", -2.5, L"     -2.50"},
      {L"(%.3f)%%", 0.5, L"(0.500)%"},
      // Non-finite values: the sign of a NaN is kept, padding is spaces only.
      {L" %10.2lf", kNaN, L"        nan"},
      {L" %10.2lf", std::copysign(kNaN, -1.0), L"       -nan"},
      {L"%10.2lf", kInf, L"       inf"},
      {L"%10.2lf", -kInf, L"      -inf"},
      {L"%-6.1lf|", kInf, L"inf   |"},
      {L"%08.2f", kNaN, L"     nan"},
      {L"%+5.1f", kInf, L" +inf"},
      {L"%2.1f", -kInf, L"-inf"},
      {L"%F", kInf, L"INF"},
      {L"no directive", 1.0, L"no directive"},
      // Finite values, digits as printf's in the C locale.
      {L"%.2f", 0.125, L"0.12"},
      {L"%.2f", 0.375, L"0.38"},
      {L"%010.3f", -3.14159, L"-00003.142"},
      {L"%+.1e", 12345.0, L"+1.2e+04"},
      {L"%g", 0.0001, L"0.0001"},
      {L"%g", 0.00001, L"1e-05"},
      {L"%G", 1e100, L"1E+100"},
      {L"%g", 100000.0, L"100000"},
      {L"%g", 1000000.0, L"1e+06"},
      {L"%#g", 1.5, L"1.50000"},
      {L"%#.0f", 2.0, L"2."},
      {L"% .0f", 2.5, L" 2"},
      {L"%.0f", 3.5, L"4"},
      {L"%g", -0.0, L"-0"},
      {L"%.3g", 9.9996, L"10"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.format, c.value), c.expected) << c.format;
}

TEST(FormatDoubleTest, RefusesWhatItCannotFormat) {
  // In turn: an integer conversion, hexadecimal floating point, a width and a precision that are
  // too large, and two directives that end before their conversion letter.
  for (const wchar_t* format : {L"%10d", L"%a", L"%2000f", L"%.5000f", L"%", L"%10"}) {
    try {
      FormatDouble(format, 1.0);
      ADD_FAILURE() << "no exception for " << format;
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Code(), E_FAIL) << format;
    }
  }
}

// The C library's own conversion in the C locale (the process's locale in
// the tests) is the reference for every finite value.
TEST(FormatDoubleTest, MatchesTheCLibraryInTheClassicLocale) {
  // swprintf follows the process's locale, so a decimal comma there would make the reference
  // itself differ.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  const wchar_t* formats[] = {L"%10.2lf", L"%5.1lf", L"%.1lf", L"%f", L"%.0f", L"%-12.4f|",
                              L"%+08.3f", L"% e", L"%.3E", L"%g", L"%.10g", L"%#.3g",
                              L"%G", L"%.17g", L"%#f", L"%#.0e"};
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 0.125, 0.005, 1e-5, 123456.789,
                                9.995, 99.995, -1e300, 1.7976931348623157e308, 4.9e-324,
                                2.2250738585072014e-308, 1e22, 1e21, 5e-324};
  // The fixed seed gives the same values on each run, so a mismatch can be reproduced.
  std::mt19937_64 random(42);
  for (int i = 0; i < 2000; ++i) {
    // Random bit patterns reach very large and very small exponents; those that form a NaN or an
    // infinity are dropped.
    uint64_t bits = random();
    double v;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    // Values from -1000 to 1000 in steps of a thousandth: a remainder of 1234567 gives 234.567.
    // The cast to a signed type comes before the subtraction, which would otherwise wrap around
    // for small remainders.
    values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) / 1000.0);
  }
  // The longest text, a value near the largest double under %f, takes a little over 300
  // characters.
  std::vector<wchar_t> buffer(2000);
  for (const wchar_t* format : formats)
    for (double v : values) {
      std::swprintf(buffer.data(), buffer.size(), format, v);
      ASSERT_EQ(FormatDouble(format, v), std::wstring(buffer.data())) << format << " " << v;
    }
}

}  // namespace
