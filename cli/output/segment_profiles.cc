/*
 * Describes the segments of each solution by a set of profile columns and tests whether the
 * segments differ on them. For each solution MakeProfiles adds the rows of its segments, then
 * those of all cases together, then one test per column: an analysis of variance for a numeric
 * column, a chi-square test for a categorical one. Rows and tests name their column by its index
 * in the profiles, so that order must stay fixed until the Format functions have looked the names
 * up. An undefined figure is NaN in memory and an empty field in the text.
 */
#include "cli/output/segment_profiles.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>

#include <cmath>
#include <limits>

#include "cli/output/csv_fields.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The segment of case i in s: 1-based, or 0 when unassigned.
int32_t SegmentOf(const CSolutionResult& s, size_t i) {
  // The same i indexes a column's values or codes and the memberships, so the columns must hold
  // the cases in the order of the estimation.
  const int32_t g = s.memberships[static_cast<int32_t>(i)];
  return g < 0 ? 0 : g + 1;
}

// Mean and standard deviation (divisor n - 1) of the values of the cases in
// segment (0: every case), two passes in case order.
void NumericRow(const CProfileColumn& column, const CSolutionResult& s, int32_t segment, CProfileRow& row) {
  double sum = 0.0;
  int64_t n = 0;
  for (size_t i = 0; i < column.values.size(); ++i) {
    // Segment 0 applies no filter, so cases without a segment count there too, and its count can
    // exceed the sum over the segments. The second loop must skip the same cases as this one, or
    // the squares would not match n.
    if (std::isnan(column.values[i]) || (segment > 0 && SegmentOf(s, i) != segment)) continue;
    sum += column.values[i];
    ++n;
  }
  row.count = n;
  row.share = kNaN;
  row.mean = n > 0 ? sum / static_cast<double>(n) : kNaN;
  double squares = 0.0;
  for (size_t i = 0; i < column.values.size(); ++i) {
    if (std::isnan(column.values[i]) || (segment > 0 && SegmentOf(s, i) != segment)) continue;
    const double d = column.values[i] - row.mean;
    squares += d * d;
  }
  // The values 2, 4 and 6 have mean 4 and squares 8, so sd = sqrt(8 / 2) = 2. A single value has
  // no spread to estimate and gives NaN.
  row.sd = n > 1 ? std::sqrt(squares / static_cast<double>(n - 1)) : kNaN;
}

// The probability above statistic; 0 beyond every finite value, NaN for a
// statistic that overflowed into no number (values near the largest double).
template <typename Distribution>
double UpperTail(const Distribution& distribution, double& statistic) {
  if (std::isnan(statistic)) return kNaN;
  if (std::isinf(statistic)) return 0.0;
  // The complement computes the upper tail directly; 1 - cdf would lose the digits of a very small
  // probability to rounding.
  return boost::math::cdf(boost::math::complement(distribution, statistic));
}

// One-way analysis of variance over the cases that have both a segment and a value. The first pass
// gathers sums and counts per segment, the second the squared distances from the segment means.
CProfileTest Anova(const CProfileColumn& column, const CSolutionResult& s) {
  const size_t k = static_cast<size_t>(s.k);
  std::vector<double> sums(k, 0.0);
  std::vector<int64_t> counts(k, 0);
  double total = 0.0;
  int64_t n = 0;
  for (size_t i = 0; i < column.values.size(); ++i) {
    const int32_t g = SegmentOf(s, i);
    if (g == 0 || std::isnan(column.values[i])) continue;
    sums[static_cast<size_t>(g - 1)] += column.values[i];
    ++counts[static_cast<size_t>(g - 1)];
    total += column.values[i];
    ++n;
  }
  CProfileTest test;
  test.k = s.k;
  int64_t groups = 0;
  for (size_t g = 0; g < k; ++g)
    if (counts[g] > 0) {
      // From here on sums holds the segment means, no longer totals; the code below relies on
      // that. Empty segments stay 0 and are passed over by their count.
      sums[g] /= static_cast<double>(counts[g]);
      ++groups;
    }
  // Only segments with values count: 4 segments, one of them empty, with 30 values give df1 = 2
  // and df2 = 27.
  test.df1 = static_cast<double>(groups - 1);
  test.df2 = static_cast<double>(n - groups);
  test.statistic = test.p = kNaN;
  // With one group there is nothing to compare, and with one value per group df2 would be 0 and
  // the division below undefined.
  if (groups < 2 || n <= groups) return test;
  const double grand = total / static_cast<double>(n);
  double between = 0.0, within = 0.0;
  for (size_t g = 0; g < k; ++g)
    if (counts[g] > 0) between += static_cast<double>(counts[g]) * (sums[g] - grand) * (sums[g] - grand);
  for (size_t i = 0; i < column.values.size(); ++i) {
    const int32_t g = SegmentOf(s, i);
    if (g == 0 || std::isnan(column.values[i])) continue;
    const double d = column.values[i] - sums[static_cast<size_t>(g - 1)];
    within += d * d;
  }
  if (within == 0.0) {
    // Every segment constant: an infinite F when they differ, none when they do not.
    if (between > 0.0) {
      test.statistic = std::numeric_limits<double>::infinity();
      test.p = 0.0;
    }
    return test;
  }
  // Example: segments {1, 3} and {5, 7} have means 2 and 6 and grand mean 4, so between = 16 with
  // df1 = 1, within = 4 with df2 = 2, and F = 16 / 2 = 8.
  test.statistic = (between / test.df1) / (within / test.df2);
  test.p = UpperTail(boost::math::fisher_f(test.df1, test.df2), test.statistic);
  return test;
}

CProfileTest ChiSquare(const CProfileColumn& column, const CSolutionResult& s) {
  const size_t k = static_cast<size_t>(s.k);
  const size_t L = column.levels.size();
  // One row of L cells per segment; the cell of segment g and level l is at g * L + l.
  std::vector<double> table(k * L, 0.0);
  for (size_t i = 0; i < column.codes.size(); ++i) {
    const int32_t g = SegmentOf(s, i);
    if (g == 0 || column.codes[i] < 0) continue;
    table[static_cast<size_t>(g - 1) * L + static_cast<size_t>(column.codes[i])] += 1.0;
  }
  std::vector<double> rows(k, 0.0), columns(L, 0.0);
  double n = 0.0;
  for (size_t g = 0; g < k; ++g)
    for (size_t l = 0; l < L; ++l) {
      rows[g] += table[g * L + l];
      columns[l] += table[g * L + l];
      n += table[g * L + l];
    }
  int64_t usedRows = 0, usedColumns = 0;
  // Each comparison adds 0 or 1. Segments and levels without cases take no degrees of freedom: 3
  // segments and 4 levels, one of them unused, give 2 * 2 = 4.
  for (double r : rows) usedRows += r > 0.0;
  for (double c : columns) usedColumns += c > 0.0;
  CProfileTest test;
  test.k = s.k;
  test.chiSquare = true;
  test.df1 = static_cast<double>((usedRows - 1) * (usedColumns - 1));
  test.df2 = kNaN;
  test.statistic = test.p = kNaN;
  if (usedRows < 2 || usedColumns < 2) return test;
  double chi = 0.0;
  for (size_t g = 0; g < k; ++g)
    for (size_t l = 0; l < L; ++l) {
      // An empty row or column has an expected count of 0, and its term would be 0 / 0 and turn
      // the whole sum into NaN.
      if (rows[g] == 0.0 || columns[l] == 0.0) continue;
      const double expected = rows[g] * columns[l] / n;
      const double d = table[g * L + l] - expected;
      // Example: the rows 10, 20 and 20, 10 have n = 60 and 15 expected in each cell, so every
      // term is 25 / 15 and chi is about 6.67.
      chi += d * d / expected;
    }
  test.statistic = chi;
  test.p = UpperTail(boost::math::chi_squared(test.df1), chi);
  return test;
}

std::string Figure(double value) { return std::isnan(value) ? std::string() : RoundTrip(value); }

}  // namespace

CProfiles MakeProfiles(std::vector<CProfileColumn> columns, const std::vector<CSolutionResult>& solutions) {
  CProfiles profiles;
  profiles.columns = std::move(columns);
  for (const CSolutionResult& s : solutions) {
    for (int32_t segment = 1; segment <= s.k + 1; ++segment) {
      // The extra last round stands for all cases, so k = 3 gives the segments 1, 2, 3, 0 in this
      // order.
      const int32_t seg = segment == s.k + 1 ? 0 : segment;
      for (size_t c = 0; c < profiles.columns.size(); ++c) {
        const CProfileColumn& column = profiles.columns[c];
        CProfileRow row;
        row.k = s.k;
        row.segment = seg;
        row.column = static_cast<int32_t>(c);
        if (!column.categorical) {
          NumericRow(column, s, seg, row);
          profiles.rows.push_back(row);
          continue;
        }
        std::vector<int64_t> counts(column.levels.size(), 0);
        int64_t n = 0;
        for (size_t i = 0; i < column.codes.size(); ++i) {
          // A negative code is a missing value. It is left out of n as well, so the shares are of
          // the cases with a known level.
          if (column.codes[i] < 0 || (seg > 0 && SegmentOf(s, i) != seg)) continue;
          ++counts[static_cast<size_t>(column.codes[i])];
          ++n;
        }
        // One row object serves all levels: k, segment and column stay, the other fields are set
        // anew before each copy is stored. A level without cases still gets its row, with count 0.
        for (size_t l = 0; l < column.levels.size(); ++l) {
          row.level = static_cast<int32_t>(l);
          row.count = counts[l];
          row.share = n > 0 ? static_cast<double>(counts[l]) / static_cast<double>(n) : kNaN;
          row.mean = row.sd = kNaN;
          profiles.rows.push_back(row);
        }
      }
    }
    for (size_t c = 0; c < profiles.columns.size(); ++c) {
      CProfileTest test = profiles.columns[c].categorical ? ChiSquare(profiles.columns[c], s)
                                                          : Anova(profiles.columns[c], s);
      test.column = static_cast<int32_t>(c);
      profiles.tests.push_back(test);
    }
  }
  return profiles;
}

std::string FormatProfiles(const CProfiles& profiles) {
  std::string out = "groups,segment,variable,level,count,share,mean,sd\n";
  for (const CProfileRow& row : profiles.rows) {
    const CProfileColumn& column = profiles.columns[static_cast<size_t>(row.column)];
    // Segment 0 is printed as "all", and a row with a negative level leaves the level field empty.
    out += std::to_string(row.k) + ',' + (row.segment == 0 ? std::string("all") : std::to_string(row.segment)) +
           ',' + CsvField(column.name) + ',' +
           (row.level >= 0 ? CsvField(column.levels[static_cast<size_t>(row.level)]) : std::string()) + ',' +
           std::to_string(row.count) + ',' + Figure(row.share) + ',' + Figure(row.mean) + ',' + Figure(row.sd) +
           '\n';
  }
  return out;
}

std::string FormatProfileTests(const CProfiles& profiles) {
  std::string out = "groups,variable,test,statistic,df1,df2,p\n";
  for (const CProfileTest& test : profiles.tests) {
    // The chi-square test has no second degrees of freedom; its NaN leaves df2 empty, so both
    // kinds of test share one layout.
    out += std::to_string(test.k) + ',' + CsvField(profiles.columns[static_cast<size_t>(test.column)].name) + ',' +
           (test.chiSquare ? "chi-square," : "anova,") + Figure(test.statistic) + ',' + Figure(test.df1) + ',' +
           Figure(test.df2) + ',' + Figure(test.p) + '\n';
  }
  return out;
}
