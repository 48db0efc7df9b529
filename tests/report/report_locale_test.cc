// Reports and messages must not depend on the locale that a host has set
// for its process: an in-process host may well use a comma as decimal point.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "foundation/basic_exception.h"
#include "report/number_format.h"
#include "tests/support/engine_runs.h"

namespace {

// Sets a locale whose decimal point is a comma for the test's duration and
// restores the C locale afterwards.
class CCommaLocale {
 public:
  CCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_ALL, "C");
  }
  ~CCommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool Active() const { return !name_.empty(); }

 private:
  std::string name_;
};

#define SKIP_WITHOUT_COMMA_LOCALE(locale)                                                    \
  if (!(locale).Active())                                                                    \
  GTEST_SKIP() << "no comma-decimal locale is installed (make test generates de_DE.UTF-8 " \
                  "with localedef when run as root)"

TEST(ReportLocaleTest, NumbersKeepTheFullStopUnderACommaLocale) {
  CCommaLocale locale;
  SKIP_WITHOUT_COMMA_LOCALE(locale);
  EXPECT_EQ(FormatDouble(L"%10.2lf", 5.01), L"      5.01");
  EXPECT_EQ(FormatDouble(L" %5.1lf", 99.95), L" 100.0");
  EXPECT_EQ(FormatDouble(L"%g", 1.5e-7), L"1.5e-07");
  EXPECT_EQ(FormatText(L"%d of %d", 1234567, -5), L"1234567 of -5");
}

TEST(ReportLocaleTest, EstimationsGiveTheSameReportsAndResults) {
  const auto rows = SampleRows(40, 3, 5);
  for (EEngineKind kind : {EEngineKind::kKMeans, EEngineKind::kHierarchical, EEngineKind::kEnsemble}) {
    const CEngineOutcome classic = RunEngine(kind, rows);
    ASSERT_EQ(classic.status, 0) << classic.errorText;
    ASSERT_NE(classic.report.find(L'.'), std::wstring::npos);
    CCommaLocale locale;
    SKIP_WITHOUT_COMMA_LOCALE(locale);
    const CEngineOutcome comma = RunEngine(kind, rows);
    EXPECT_EQ(comma.report, classic.report) << static_cast<int>(kind);
    EXPECT_EQ(comma.statusLines, classic.statusLines);
    EXPECT_EQ(comma.solutions, classic.solutions);
  }
}

}  // namespace
