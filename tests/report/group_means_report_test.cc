#include "report/group_means_report.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "foundation/basic_exception.h"
#include "tests/support/fixtures.h"

namespace {

TVector<CCase> Points(std::initializer_list<std::initializer_list<double>> rows) {
  TVector<CCase> points(static_cast<int32_t>(rows.size()));
  int32_t i = 0;
  for (const auto& row : rows) {
    TVector<double> values(static_cast<int32_t>(row.size()));
    int32_t v = 0;
    for (double x : row) values[v++] = x;
    points[i] = CCase(i + 1, values);
    ++i;
  }
  return points;
}

// The cases as the report reads them: one flat matrix of their values.
CCaseMatrix Matrix(const TVector<CCase>& cases) {
  CCaseMatrix matrix;
  matrix.Assign(cases, cases.Size(), cases.Size() > 0 ? cases[0].NumVariables() : 0);
  return matrix;
}

// Heading, rule and group numbers for G groups.
std::wstring Heading(const wchar_t* title, int groups) {
  std::wstring out = title + std::wstring(26, L' ');
  for (int g = 1; g <= groups; ++g) out += L"        " + std::to_wstring(g) + L"  ";
  return out + L"      --F-- \n" + std::wstring(26 + 11 * (groups + 1), L'-');
}

const wchar_t kMeansTitle[] = L"\n\nGroup Means and F Ratios\n";
const wchar_t kDeviationsTitle[] = L"\n\nGroup Means as Deviations from Grand Means and F Ratios\n";

// Two groups over three variables, with an unclassified case in the middle:
//   case 1 (1, 10, 5) group 1      case 2 (100, 100, 5) none
//   case 3 (6, 20, 5) group 2      case 4 (2, 10, 5) group 1      case 5 (3, 10, 5) group 1
// Means: group 1 (2, 10, 5), group 2 (6, 20, 5); sizes 3 and 1; n = 4.
// Variable 1: T = 6, 6; S = 12; Q = 50; K = 36; SST = 14; SSB = 2*6 + 6*6 - 36 = 12;
//   SSW = 2; MSB = 12 / 1; MSW = 2 / (4 - 2) = 1; F = 12.
// Variable 2: T = 30, 20; S = 50; Q = 700; K = 625; SST = 75; SSB = 300 + 400 - 625 = 75;
//   SSW = 0, so MSW = 0 and F = 0.
// Variable 3 is constant: SST = SSB = SSW = 0, F = 0.
// Overall: (12 + 75 + 0) / (1 + 0 + 0) = 87.
// Grand means weighted 3/4 and 1/4: 3, 12.5, 5; deviations group 1 (-1, -2.5, 0),
// group 2 (3, 7.5, 0).
TEST(GroupMeansReportTest, HandComputedTwoGroupSection) {
  const std::vector<std::wstring> labels = {L"Height", L"A label that is longer than twenty", L"Const",
                                            L"unused"};
  const TVector<CCase> cases = Points({{1, 10, 5}, {100, 100, 5}, {6, 20, 5}, {2, 10, 5}, {3, 10, 5}});
  const TVector<CCase> means = Points({{2, 10, 5}, {6, 20, 5}});
  const std::wstring sizeRow =
      L"\n\nGroup Size                          3          1      87.00";
  const std::wstring expected =
      Heading(kMeansTitle, 2) +
      L"\n   1. Height                     2.00       6.00      12.00"
      L"\n   2. A label that is long      10.00      20.00       0.00"
      L"\n   3. Const                      5.00       5.00       0.00" +
      sizeRow + Heading(kDeviationsTitle, 2) +
      L"\n   1. Height                    -1.00       3.00      12.00"
      L"\n   2. A label that is long      -2.50       7.50       0.00"
      L"\n   3. Const                      0.00       0.00       0.00" +
      sizeRow;
  EXPECT_EQ(GroupMeansReport(labels, means, Matrix(cases), Ints({0, -1, 1, 0, 0}), Ints({3, 1}), false),
            expected);
}

// One group over cases 1, 2, 3, 6 with the mean given as 4 (not the members'
// mean 3): T = S = 12, Q = 50, K = 36, SST = 14, SSB = 4 * 12 - 36 = 12 kept
// undivided, SSW = 2, MSW = 2 / (4 - 1), F = 18. The grand mean is the mean.
TEST(GroupMeansReportTest, OneGroupKeepsTheBetweenSumOfSquaresUndivided) {
  const std::wstring text = GroupMeansReport({L"x"}, Points({{4}}), Matrix(Points({{1}, {2}, {3}, {6}})),
                                             Ints({0, 0, 0, 0}), Ints({4}), false);
  EXPECT_EQ(text, Heading(kMeansTitle, 1) + L"\n   1. x                          4.00      18.00"
                      L"\n\nGroup Size                          4      18.00" +
                      Heading(kDeviationsTitle, 1) + L"\n   1. x                          0.00      18.00"
                      L"\n\nGroup Size                          4      18.00");
}

// No classified case: all sums and F ratios are 0, and the grand mean weighs
// the groups equally, (2 + 6) / 2 = 4.
TEST(GroupMeansReportTest, SizesAddingUpToZeroWeighGroupsEqually) {
  const std::wstring text =
      GroupMeansReport({L"x"}, Points({{2}, {6}}), Matrix(Points({{50}})), Ints({-1}), Ints({0, 0}), false);
  const std::wstring sizeRow = L"\n\nGroup Size                          0          0       0.00";
  EXPECT_EQ(text, Heading(kMeansTitle, 2) + L"\n   1. x                          2.00       6.00       0.00" +
                      sizeRow + Heading(kDeviationsTitle, 2) +
                      L"\n   1. x                         -2.00       2.00       0.00" + sizeRow);
}

// Four groups of size 1 (grand means are plain averages, exact in binary):
//   means a: 0 2 2 4 (grand 2)  b: 2 3 5 6 (grand 4)  c: 6 4 2 8 (grand 5)
//   devs  a: -2 0 0 2           b: -2 -1 1 2          c: 1 -1 -3 3
// Exchange sort, largest first: equal deviations end up in reverse order when a
// larger one lies behind them (group 1: c, b, a; group 4: c, b, a).
// More extreme: a group at 0 lists the positive groups only, not the other 0;
// equal deviations are not listed.
TEST(GroupMeansReportTest, SortedDeviationsWithMoreExtremeGroups) {
  const TVector<CCase> means = Points({{0, 2, 6}, {2, 3, 4}, {2, 5, 2}, {4, 6, 8}});
  const std::wstring text = GroupMeansReport({L"a", L"b", L"c"}, means, CCaseMatrix(), TVector<int32_t>(),
                                             Ints({1, 1, 1, 1}), true);
  const std::wstring head = L"Variable                         Mean        Dev    More Extreme (w/ same sign)";
  const std::wstring expected =
      L"\n\nGroup 1 (1 cases) sorted by Deviations from Grand Means\n" + head +
      L"\n   3. c                          6.00       1.00    4"
      L"\n   2. b                          2.00      -2.00 "
      L"\n   1. a                          0.00      -2.00 "
      L"\n\nGroup 2 (1 cases) sorted by Deviations from Grand Means\n" + head +
      L"\n   1. a                          2.00       0.00    4"
      L"\n   2. b                          3.00      -1.00    1"
      L"\n   3. c                          4.00      -1.00    3"
      L"\n\nGroup 3 (1 cases) sorted by Deviations from Grand Means\n" + head +
      L"\n   2. b                          5.00       1.00    4"
      L"\n   1. a                          2.00       0.00    4"
      L"\n   3. c                          2.00      -3.00 "
      L"\n\nGroup 4 (1 cases) sorted by Deviations from Grand Means\n" + head +
      L"\n   3. c                          8.00       3.00 "
      L"\n   2. b                          6.00       2.00 "
      L"\n   1. a                          4.00       2.00 ";
  const size_t start = text.find(L"\n\nGroup 1 (");
  ASSERT_NE(start, std::wstring::npos);
  EXPECT_EQ(text.substr(start), expected);
}

TEST(GroupMeansReportTest, ZeroDeviationListsEveryPositiveGroupInOrder) {
  // Means -3 0 1 2 with equal sizes: grand mean 0, deviations equal to the means.
  const TVector<CCase> means = Points({{-3}, {0}, {1}, {2}});
  const std::wstring text = GroupMeansReport({L"v"}, means, CCaseMatrix(), TVector<int32_t>(),
                                             Ints({1, 1, 1, 1}), true);
  EXPECT_NE(text.find(L"\n   1. v                          0.00       0.00    3   4"), std::wstring::npos);
  EXPECT_NE(text.find(L"\n   1. v                          1.00       1.00    4"), std::wstring::npos);
  EXPECT_NE(text.find(L"\n   1. v                         -3.00      -3.00 \n"), std::wstring::npos);
}

TEST(GroupMeansReportTest, InconsistentInputIsRefused) {
  const TVector<CCase> cases = Points({{1, 2}, {3, 4}});
  const TVector<CCase> means = Points({{1, 2}, {3, 4}});
  struct {
    std::vector<std::wstring> labels;
    TVector<int32_t> memberships;
    TVector<int32_t> sizes;
    const wchar_t* inMessage;
  } cases_[] = {
      {{L"only one"}, Ints({0, 1}), Ints({1, 1}), L"1 variable labels are held for 2 variables"},
      {{L"a", L"b"}, Ints({0}), Ints({1, 1}), L"1 memberships are given for 2 cases"},
      {{L"a", L"b"}, Ints({0, 1}), Ints({2}), L"1 group sizes are given for 2 groups"},
      {{L"a", L"b"}, Ints({0, 2}), Ints({1, 1}), L"membership 2"},
  };
  for (const auto& c : cases_) {
    try {
      GroupMeansReport(c.labels, means, Matrix(cases), c.memberships, c.sizes, false);
      ADD_FAILURE() << "no exception for " << testing::PrintToString(std::wstring(c.inMessage));
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Code(), E_FAIL);
      EXPECT_NE(e.Message().find(c.inMessage), std::wstring::npos);
    }
  }
}

}  // namespace
