#pragma once
// Segment profiles: every column of the data file described per segment of
// every solution on the file's own scale (numeric columns by their mean and
// standard deviation, categorical ones by the count and share of each
// level), with a one-way ANOVA F or Pearson's chi-square per column, and
// their files profiles.csv and profile_tests.csv.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/output/result_files.h"

// One column of the data file as the profiles take it, over the cases
// analysed in their order.
struct CProfileColumn {
  std::string name;
  bool categorical = false;
  std::vector<double> values;       // numeric: per case, NaN where missing
  std::vector<int32_t> codes;       // categorical: per case its index into levels, -1 missing
  std::vector<std::string> levels;  // categorical: in the order the rows list them
};

// One row of profiles.csv. segment 0 is the whole sample ("all"), which is
// every case analysed, assigned or not; segment g >= 1 the cases of group g.
// A case left unassigned (a k-means outlier) is in no segment of that k.
struct CProfileRow {
  int32_t k = 0;
  int32_t segment = 0;
  int32_t column = 0;   // index into the columns
  int32_t level = -1;   // categorical: index into the column's levels; numeric: -1
  int64_t count = 0;    // numeric: cases with a value; categorical: cases at the level
  double share = 0.0;   // categorical: count over the segment's cases with a value
  double mean = 0.0;    // numeric: NaN without a case
  double sd = 0.0;      // numeric, divisor n - 1: NaN below two cases
};

// One row of profile_tests.csv, over the assigned cases with a value:
// numeric columns a one-way ANOVA across the non-empty segments (F with
// df1 = groups - 1, df2 = cases - groups), categorical ones Pearson's
// chi-square without continuity correction over the segments and levels
// that hold a case (df1 = (rows - 1)(columns - 1), df2 NaN). Where a test
// is undefined (fewer than two segments or levels, no spread at all) the
// statistic and p are NaN.
struct CProfileTest {
  int32_t k = 0;
  int32_t column = 0;
  bool chiSquare = false;
  double statistic = 0.0;
  double df1 = 0.0;
  double df2 = 0.0;
  double p = 0.0;
};

struct CProfiles {
  std::vector<CProfileColumn> columns;
  std::vector<CProfileRow> rows;    // by k, then segment (1..k, then all), column, level
  std::vector<CProfileTest> tests;  // by k, then column
};

// The profiles of every solution of results over columns.
CProfiles MakeProfiles(std::vector<CProfileColumn> columns, const std::vector<CSolutionResult>& solutions);

// profiles.csv: "groups,segment,variable,level,count,share,mean,sd"; segment
// 1-based or "all"; numeric rows leave level and share empty, categorical
// rows mean and sd; undefined figures are empty.
std::string FormatProfiles(const CProfiles& profiles);
// profile_tests.csv: "groups,variable,test,statistic,df1,df2,p", test "anova"
// or "chi-square"; undefined figures are empty.
std::string FormatProfileTests(const CProfiles& profiles);
