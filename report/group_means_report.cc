/*
 * Builds the section that compares group means, as one string. The counts of labels, memberships,
 * sizes and mean values are checked first; then one pass over the classified cases gathers the
 * sums behind the F ratios, while the grand means and deviations come from the means and sizes as
 * given. Two tables of the same layout follow, then, on request, a sorted list per group. The
 * helpers share that layout, a 26-character label column and 11-character number columns, so a
 * width changed in one must change in the others.
 */
#include "report/group_means_report.h"

#include "foundation/basic_exception.h"
#include "report/number_format.h"

namespace {

// Variance ratios at or below this are treated as zero within-group spread.
constexpr double kMinWithinVariance = 1e-10;

// "%4d. %-20.20s": the variable's number from 1 and its label cut or padded
// to 20 characters.
std::wstring LabelCell(const std::vector<std::wstring>& labels, int32_t v) {
  // Six characters of number and 20 of label fill the 26-character column for variable numbers up
  // to 9999.
  return FormatText(L"%4d. %-20.20ls", v + 1, labels[v].c_str());
}

// Group numbers from 1, the F column heading and the rule under them.
void AppendColumnHeading(std::wstring& out, int32_t numGroups) {
  out.append(26, L' ');
  for (int32_t g = 0; g < numGroups; ++g) out += FormatText(L"%9d  ", g + 1);
  out += L"      --F-- ";
  out += L"\n";
  out.append(26, L'-');
  // The bound is inclusive because the F column needs a rule too.
  for (int32_t g = 0; g <= numGroups; ++g) out += L"-----------";
}

// The overall ratio lands in the F column, under the ratios of the single variables.
void AppendSizeRow(std::wstring& out, const TVector<int32_t>& sizes, double overallRatio) {
  out += L"\n\nGroup Size";
  out.append(16, L' ');
  for (int32_t g = 0; g < sizes.Size(); ++g) out += FormatText(L" %10d", sizes[g]);
  out += FormatDouble(L" %10.2lf", overallRatio);
}

}  // namespace

namespace {

// The text is started only after every check has passed, so an exception leaves no partial report.
std::wstring Report(const std::vector<std::wstring>& labels, const TVector<CCase>& means,
                    const CCaseMatrix& cases, const TVector<int32_t>& memberships,
                    const TVector<int32_t>& sizes, bool showSortedDeviations) {
  const int32_t G = means.Size();
  const int32_t N = cases.NumCases();
  const int32_t V = G > 0 ? means[0].NumVariables() : cases.NumVariables();

  // Surplus labels are accepted and ignored; only too few would make labels[v] run past the end.
  if (static_cast<int64_t>(labels.size()) < V)
    throw CBasicException(
        FormatText(L"Cannot write the group means report: %d variable labels are held for %d variables.",
                   static_cast<int>(labels.size()), V),
        E_FAIL);
  if (memberships.Size() != N)
    throw CBasicException(
        FormatText(L"Cannot write the group means report: %d memberships are given for %d cases.",
                   memberships.Size(), N),
        E_FAIL);
  if (sizes.Size() != G)
    throw CBasicException(
        FormatText(L"Cannot write the group means report: %d group sizes are given for %d groups.",
                   sizes.Size(), G),
        E_FAIL);
  for (int32_t g = 0; g < G; ++g)
    if (means[g].NumVariables() != V)
      throw CBasicException(
          FormatText(L"Cannot write the group means report: group %d has %d values, expected %d.",
                     g + 1, means[g].NumVariables(), V),
          E_FAIL);

  // Sums over the classified cases, in case order: groupSum[g * V + v] is T_g
  // of variable v, sum[v] is S and sumSquares[v] is Q.
  TVector<double> groupSum(G * V, 0.0);
  TVector<double> sum(V, 0.0);
  TVector<double> sumSquares(V, 0.0);
  int32_t n = 0;
  for (int32_t c = 0; c < N; ++c) {
    const int32_t g = memberships[c];
    // A case without a group adds to neither the sums nor n, so it has no influence on the F
    // ratios.
    if (g == -1) continue;
    if (g < 0 || g >= G)
      throw CBasicException(
          FormatText(L"Cannot write the group means report: case %d has membership %d in a %d-group solution.",
                     c + 1, g, G),
          E_FAIL);
    // Tested only once a classified case turns up, so a narrower matrix passes when no case has a
    // group.
    if (cases.NumVariables() < V)
      throw CBasicException(
          FormatText(L"Cannot write the group means report: case %d has %d values, expected %d.", c + 1,
                     cases.NumVariables(), V),
          E_FAIL);
    const double* x = cases.Row(c);
    double* t = groupSum.Data() + static_cast<int64_t>(g) * V;
    for (int32_t v = 0; v < V; ++v) {
      t[v] += x[v];
      sum[v] += x[v];
      sumSquares[v] += x[v] * x[v];
    }
    ++n;
  }

  // F ratio per variable, and the overall ratio of the summed mean squares.
  TVector<double> ratio(V);
  double sumMSB = 0.0;
  double sumMSW = 0.0;
  for (int32_t v = 0; v < V; ++v) {
    // Worked example: groups {1, 3} and {5, 7} have S = 16, Q = 84 and n = 4, so K = 64 and SST =
    // 20. The means 2 and 6 times the group sums 4 and 12 give between = 80, hence SSB = 16, SSW =
    // 4, MSB = 16, MSW = 4 / 2 = 2 and F = 8.
    const double K = n > 0 ? sum[v] * sum[v] / n : 0.0;
    const double SST = sumSquares[v] - K;
    double between = 0.0;
    for (int32_t g = 0; g < G; ++g) between += means[g].Variables()[v] * groupSum[g * V + v];
    const double SSB = between - K;
    const double SSW = SST - SSB;
    // A single group would make the divisor 0, so SSB then stands undivided; likewise SSW below
    // when there are no more cases than groups.
    const double MSB = G >= 2 ? SSB / (G - 1) : SSB;
    const double MSW = n > G ? SSW / (n - G) : SSW;
    // SSW is a difference and can come out slightly negative by rounding; the comparison sends
    // that to 0 as well.
    ratio[v] = MSW > kMinWithinVariance ? MSB / MSW : 0.0;
    sumMSB += MSB;
    sumMSW += MSW;
  }
  // A ratio of sums, not an average of ratios: MSB 16 and 2 with MSW 2 and 4 give 18 / 6 = 3,
  // whereas the single ratios 8 and 0.5 average 4.25.
  const double overallRatio = sumMSW > kMinWithinVariance ? sumMSB / sumMSW : 0.0;

  // Grand means weighted by the group sizes; with no member at all there is
  // nothing to weight by, and every group counts the same.
  int64_t total = 0;
  for (int32_t g = 0; g < G; ++g) total += sizes[g];
  TVector<double> grand(V);
  for (int32_t v = 0; v < V; ++v) {
    double value = 0.0;
    for (int32_t g = 0; g < G; ++g) {
      // Sizes 1 and 3 with means 2 and 6 give 0.25 * 2 + 0.75 * 6 = 5, so the deviations are -3
      // and 1.
      const double weight = total != 0 ? static_cast<double>(sizes[g]) / static_cast<double>(total)
                                       : 1.0 / static_cast<double>(G);
      value += means[g].Variables()[v] * weight;
    }
    grand[v] = value;
  }
  TVector<double> deviation(G * V);  // deviation[g * V + v]
  for (int32_t g = 0; g < G; ++g)
    for (int32_t v = 0; v < V; ++v) deviation[g * V + v] = means[g].Variables()[v] - grand[v];

  std::wstring out = L"\n\nGroup Means and F Ratios\n";
  AppendColumnHeading(out, G);
  for (int32_t v = 0; v < V; ++v) {
    out += L"\n";
    out += LabelCell(labels, v);
    for (int32_t g = 0; g < G; ++g) out += FormatDouble(L" %10.2lf", means[g].Variables()[v]);
    out += FormatDouble(L" %10.2lf", ratio[v]);
  }
  AppendSizeRow(out, sizes, overallRatio);

  out += L"\n\nGroup Means as Deviations from Grand Means and F Ratios\n";
  AppendColumnHeading(out, G);
  for (int32_t v = 0; v < V; ++v) {
    out += L"\n";
    out += LabelCell(labels, v);
    for (int32_t g = 0; g < G; ++g) out += FormatDouble(L" %10.2lf", deviation[g * V + v]);
    out += FormatDouble(L" %10.2lf", ratio[v]);
  }
  AppendSizeRow(out, sizes, overallRatio);

  if (!showSortedDeviations) return out;

  // Holds variable indexes and is refilled for each group, so the means and deviations themselves
  // stay in place.
  TVector<int32_t> order(V);
  for (int32_t g = 0; g < G; ++g) {
    out += FormatText(
        L"\n\nGroup %d (%d cases) sorted by Deviations from Grand Means\n"
        L"Variable                         Mean        Dev    More Extreme (w/ same sign)",
        g + 1, sizes[g]);
    const double* dev = deviation.Data() + static_cast<int64_t>(g) * V;
    // Exchange sort, largest deviation first; rows keep their variable.
    for (int32_t v = 0; v < V; ++v) order[v] = v;
    // Ties need not stay in variable order: deviations 1, 1, 2 list variables 3, 2, 1.
    for (int32_t p = 0; p + 1 < V; ++p)
      for (int32_t q = p + 1; q < V; ++q)
        if (dev[order[q]] > dev[order[p]]) {
          const int32_t swap = order[p];
          order[p] = order[q];
          order[q] = swap;
        }
    for (int32_t r = 0; r < V; ++r) {
      const int32_t v = order[r];
      out += L"\n";
      out += LabelCell(labels, v);
      out += FormatDouble(L" %10.2lf", means[g].Variables()[v]);
      out += FormatDouble(L" %10.2lf ", dev[v]);
      // The other groups further out on this variable, in the same direction.
      for (int32_t h = 0; h < G; ++h) {
        if (h == g) continue;
        const double other = deviation[h * V + v];
        // A deviation of 0 counts as positive, and equal deviations are not more extreme. At 1.5,
        // a group at 2.0 is listed but one at -3.0 is not.
        const bool moreExtreme = dev[v] >= 0.0 ? other > dev[v] : other < dev[v];
        if (moreExtreme) out += FormatText(L"  %2d", h + 1);
      }
    }
  }
  return out;
}

}  // namespace

std::wstring GroupMeansReport(const std::vector<std::wstring>& labels, const TVector<CCase>& means,
                              const CCaseMatrix& cases, const TVector<int32_t>& memberships,
                              const TVector<int32_t>& sizes, bool showSortedDeviations) {
  return Report(labels, means, cases, memberships, sizes, showSortedDeviations);
}
