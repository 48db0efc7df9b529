#include "report/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/basic_exception.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(FormatDoubleTest, FiniteAndNonFiniteValuesWithWidths) {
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
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.format, c.value), c.expected) << c.format;
}

TEST(FormatDoubleTest, NonFloatingDirectiveIsRefused) {
  try {
    FormatDouble(L"%10d", 1.0);
    FAIL() << "no exception";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
  }
}

}  // namespace
