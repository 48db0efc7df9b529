/*
 * Checks the fixed text around a report: the title line with its time stamp, the parameter lines,
 * the skip and cancel messages and the elapsed time. Each function is called with given values and
 * compared with the whole expected string, so a changed space or line break fails.
 */
#include "report/report_framing.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The # flag drops the leading zero of month, day and hour, while minutes and seconds keep two
// digits. Hour 0 becomes 12 AM, hour 12 stays 12 PM and hour 13 becomes 1 PM.
TEST(FormatTitleLineTest, TwelveHourClockWithoutLeadingZeros) {
  struct {
    CLocalTime time;
    const wchar_t* expected;
  } cases[] = {
      {{2024, 3, 7, 9, 5, 2}, L"(3/7/2024 9:05:02 AM)"},
      {{2024, 12, 31, 0, 0, 0}, L"(12/31/2024 12:00:00 AM)"},
      {{2025, 1, 1, 12, 30, 59}, L"(1/1/2025 12:30:59 PM)"},
      {{2025, 10, 20, 13, 7, 9}, L"(10/20/2025 1:07:09 PM)"},
      {{2025, 6, 9, 23, 59, 59}, L"(6/9/2025 11:59:59 PM)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTitleLine("(%#m/%#d/%Y %#I:%M:%S %p)", c.time), c.expected);
}

TEST(FormatTitleLineTest, EngineFormatKeepsTheRuleAndOtherCharacters) {
  const CLocalTime time{2024, 3, 7, 9, 5, 2};
  EXPECT_EQ(FormatTitleLine("ZOLV (K-Means) Computation (%#m/%#d/%Y %#I:%M:%S %p)\n"
                            "=====================================================",
                            time),
            L"ZOLV (K-Means) Computation (3/7/2024 9:05:02 AM)\n" + std::wstring(53, L'='));
  // Without # the zeros stay. A doubled percent sign gives one, and an unknown directive or a lone
  // percent sign at the end is copied unchanged.
  EXPECT_EQ(FormatTitleLine("%m/%d %I 100%% %q%", time), L"03/07 09 100% %q%");
}

TEST(ParameterLineTest, LabelPaddedTo38AndValueRightAlignedIn10) {
  EXPECT_EQ(ParameterLine(L"Number of replications", 25),
            L"\nNumber of replications                        25");
  EXPECT_EQ(ParameterLine(L"Random number seed", -7), L"\nRandom number seed                            -7");
  EXPECT_EQ(ParameterLine(L"Outlier Distance", 2.5), L"\nOutlier Distance                            2.50");
  // Infinity takes the same 10 columns as a number, so the values stay aligned.
  EXPECT_EQ(ParameterLine(L"Outlier Distance", std::numeric_limits<double>::infinity()),
            L"\nOutlier Distance                             inf");
  EXPECT_EQ(GroupRangeLines(2, 5),
            L"\n\nMinimum number of groups                       2"
            L"\nMaximum number of groups                       5");
}

TEST(ReportFramingTest, SkipAndCancelLines) {
  EXPECT_EQ(SkipMessage(7),
            L"\nSolution for 7 groups could not be estimated because there are more groups than cases.");
  EXPECT_STREQ(kCanceledByUser, L"\n*Canceled by user");
}

// 3725 s is 1 h, 2 min and 5 s. One second backwards wraps to 4294967295 s, which is 1193046 full
// hours and 1695 s, or 28:15.
TEST(ElapsedTimeLineTest, HoursAreNotWrappedAndTheDifferenceIsUnsigned32Bits) {
  struct {
    int64_t start;
    int64_t end;
    const wchar_t* expected;
  } cases[] = {
      {1000, 1000 + 3725, L"1:02:05"},
      {0, 90000, L"25:00:00"},
      {5, 5, L"0:00:00"},
      // Readings straddling a 32-bit boundary.
      {0xFFFFFFFALL, 0x100000005LL, L"0:00:11"},
      // A clock that stepped back one second: 4294967295 s.
      {10, 9, L"1193046:28:15"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ElapsedTimeLine(c.start, c.end),
              std::wstring(L"\nThe elapsed time for this solution was ") + c.expected + L".\n");
}

}  // namespace
