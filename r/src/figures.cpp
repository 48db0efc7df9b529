// The numbers the R package computes around an estimation: the preparation
// of the variables, the quality figures of the summary table (zolv's own
// code), the nearest group mean of new cases (the engines' one rule) and the
// group moments of the profiles. Each keeps the order of evaluation of
// zolv's computation (sums in case order, distances as the square root of
// the running sum over the variables).
#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "cli/output/cluster_quality.h"
#include "foundation/vector.h"
#include "model/nearest_mean.h"

using Rcpp::IntegerMatrix;
using Rcpp::IntegerVector;
using Rcpp::List;
using Rcpp::NumericMatrix;
using Rcpp::NumericVector;

namespace {

// The mean and the sum of squared deviations of column v, in case order;
// squares is infinite when it exceeds the range of a double.
void Moments(const NumericMatrix& x, int v, double& mean, double& squares) {
  const int n = x.nrow();
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x(i, v);
  mean = sum / n;
  if (!std::isfinite(mean)) {  // the sum overflowed: sum the values divided by n
    mean = 0.0;
    for (int i = 0; i < n; ++i) mean += x(i, v) / n;
  }
  squares = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = x(i, v) - mean;
    squares += d * d;
  }
}

// The standard deviation (divisor n) of column v about mean, for values
// whose squared deviations overflow: summed in units of the largest deviation.
double ScaledDeviation(const NumericMatrix& x, int v, double mean) {
  const int n = x.nrow();
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(x(i, v) - mean));
  double squares = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = (x(i, v) - mean) / largest;
    squares += d * d;
  }
  return largest * std::sqrt(squares / n);
}

}  // namespace

// Fills the missing values (NA or NaN) of each column with the mean of the
// column's other values, summed in case order; fill holds the means. A
// column without any value is left as it is and its fill is NA.
// [[Rcpp::export(.orvane_fill_means)]]
List FillMeans(NumericMatrix x) {
  NumericMatrix out = Rcpp::clone(x);
  NumericVector fill(x.ncol());
  for (int v = 0; v < x.ncol(); ++v) {
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < x.nrow(); ++i)
      if (!std::isnan(x(i, v))) {
        sum += x(i, v);
        ++count;
      }
    const double mean = count > 0 ? sum / count : NA_REAL;
    fill[v] = mean;
    if (count == 0) continue;
    for (int i = 0; i < x.nrow(); ++i)
      if (std::isnan(x(i, v))) out(i, v) = mean;
  }
  return List::create(Rcpp::Named("values") = out, Rcpp::Named("fill") = fill);
}

// The standardisation of each column (method 0 none, 1 z, 2 range) and the
// values rescaled as (x - center) / scale: z centres on the mean and divides
// by the standard deviation with divisor n, range subtracts the minimum and
// divides by the range; a constant column keeps scale 1.
// [[Rcpp::export(.orvane_standardize)]]
List Standardize(NumericMatrix x, int method) {
  const int n = x.nrow(), numVariables = x.ncol();
  NumericVector center(numVariables, 0.0), scale(numVariables, 1.0);
  for (int v = 0; v < numVariables && method != 0 && n > 0; ++v) {
    double c = 0.0, s = 1.0;
    if (method == 1) {
      double squares = 0.0;
      Moments(x, v, c, squares);
      s = std::isfinite(squares) ? std::sqrt(squares / n) : ScaledDeviation(x, v, c);
    } else {
      double low = x(0, v), high = low;
      for (int i = 1; i < n; ++i) {
        low = std::fmin(low, x(i, v));
        high = std::fmax(high, x(i, v));
      }
      c = low;
      s = high - low;
    }
    if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
    center[v] = c;
    scale[v] = s;
  }
  NumericMatrix out(n, numVariables);
  for (int i = 0; i < n; ++i)
    for (int v = 0; v < numVariables; ++v) out(i, v) = (x(i, v) - center[v]) / scale[v];
  return List::create(Rcpp::Named("values") = out, Rcpp::Named("center") = center,
                      Rcpp::Named("scale") = scale);
}

// The quality figures of zolv's summary for solutions of ks groups on the
// data as analysed (cli/output/cluster_quality.h, the same bits as zolv):
// memberships holds each solution's 1-based groups, NA for a case without
// one. With silhouette false, the dispersion figures alone. seed draws the
// silhouette's sample above 10,000 cases (zolv uses the estimation's seed).
// [[Rcpp::export(.orvane_quality)]]
List Quality(NumericMatrix x, List memberships, IntegerVector ks, double seed, int threads,
             bool silhouette) {
  const int n = x.nrow(), numVariables = x.ncol();
  std::vector<double> rows(static_cast<size_t>(n) * static_cast<size_t>(numVariables));
  for (int i = 0; i < n; ++i)
    for (int v = 0; v < numVariables; ++v) rows[static_cast<size_t>(i) * numVariables + v] = x(i, v);
  std::vector<int32_t> groups(ks.begin(), ks.end());
  std::vector<TVector<int32_t>> members;
  for (R_xlen_t s = 0; s < memberships.size(); ++s) {
    const IntegerVector g = memberships[s];
    TVector<int32_t> solution(n);
    for (int i = 0; i < n; ++i) solution[i] = g[i] == NA_INTEGER ? -1 : g[i] - 1;
    members.push_back(std::move(solution));
  }
  const CCaseValues data(rows.data(), n, numVariables);
  const std::vector<CClusterQuality> figures =
      silhouette ? MeasureSolutions(data, groups, members, static_cast<uint32_t>(static_cast<int64_t>(seed)), threads)
                 : MeasureDispersions(data, groups, members, threads);
  const R_xlen_t count = static_cast<R_xlen_t>(figures.size());
  NumericVector within(count), ch(count), width(count);
  IntegerVector cases(count), smallest(count), largest(count);
  for (R_xlen_t s = 0; s < count; ++s) {
    const CClusterQuality& q = figures[static_cast<size_t>(s)];
    within[s] = q.withinSS;
    ch[s] = q.calinskiHarabasz ? *q.calinskiHarabasz : NA_REAL;
    width[s] = q.silhouette ? *q.silhouette : NA_REAL;
    cases[s] = q.silhouetteCases;
    smallest[s] = q.smallest;
    largest[s] = q.largest;
  }
  return List::create(Rcpp::Named("within_ss") = within, Rcpp::Named("calinski_harabasz") = ch,
                      Rcpp::Named("silhouette") = width, Rcpp::Named("silhouette_cases") = cases,
                      Rcpp::Named("smallest_group") = smallest, Rcpp::Named("largest_group") = largest);
}

// The group of every row of x under a solution with the given means and
// group sizes, by the one nearest-mean rule (model/nearest_mean.h): 1-based
// groups, NA where no group takes cases; "unusable" is the 1-based row whose
// distance to a mean cannot be represented (0: none), which a host refuses.
// [[Rcpp::export(.orvane_nearest)]]
List Nearest(NumericMatrix x, NumericMatrix means, IntegerVector sizes) {
  const int n = x.nrow(), k = means.nrow(), numVariables = x.ncol();
  std::vector<double> centres(static_cast<size_t>(k) * numVariables);
  for (int g = 0; g < k; ++g)
    for (int v = 0; v < numVariables; ++v) centres[static_cast<size_t>(g) * numVariables + v] = means(g, v);
  const CNearestMean rule(std::move(centres), std::vector<int64_t>(sizes.begin(), sizes.end()), numVariables);
  IntegerVector nearest(n, NA_INTEGER);
  std::vector<double> row(static_cast<size_t>(numVariables));
  for (int i = 0; i < n; ++i) {
    for (int v = 0; v < numVariables; ++v) row[static_cast<size_t>(v)] = x(i, v);
    const CNearestMeanAnswer answer = rule.Assign(row.data());
    if (!answer.representable)
      return List::create(Rcpp::Named("groups") = nearest, Rcpp::Named("unusable") = i + 1);
    if (answer.group >= 0) nearest[i] = answer.group + 1;
  }
  return List::create(Rcpp::Named("groups") = nearest, Rcpp::Named("unusable") = 0);
}

// Per group 1..k and then for all cases (the last row): the number of cases
// with a value, the mean (sum in case order over the count) and the
// standard deviation with divisor count - 1 (NA below two values) of every
// column of x. groups: 1-based or NA (in no group, counted in "all" only).
// [[Rcpp::export(.orvane_group_moments)]]
List GroupMoments(NumericMatrix x, IntegerVector groups, int k) {
  const int n = x.nrow(), numVariables = x.ncol();
  IntegerMatrix count(k + 1, numVariables);
  NumericMatrix mean(k + 1, numVariables), sd(k + 1, numVariables);
  for (int v = 0; v < numVariables; ++v) {
    std::vector<double> sum(static_cast<size_t>(k) + 1, 0.0), squares(static_cast<size_t>(k) + 1, 0.0);
    std::vector<int> c(static_cast<size_t>(k) + 1, 0);
    for (int i = 0; i < n; ++i) {
      if (std::isnan(x(i, v))) continue;
      if (groups[i] != NA_INTEGER) {
        sum[static_cast<size_t>(groups[i] - 1)] += x(i, v);
        ++c[static_cast<size_t>(groups[i] - 1)];
      }
      sum[static_cast<size_t>(k)] += x(i, v);
      ++c[static_cast<size_t>(k)];
    }
    for (int g = 0; g <= k; ++g) mean(g, v) = c[static_cast<size_t>(g)] > 0 ? sum[static_cast<size_t>(g)] / c[static_cast<size_t>(g)] : NA_REAL;
    for (int i = 0; i < n; ++i) {
      if (std::isnan(x(i, v))) continue;
      if (groups[i] != NA_INTEGER) {
        const double d = x(i, v) - mean(groups[i] - 1, v);
        squares[static_cast<size_t>(groups[i] - 1)] += d * d;
      }
      const double d = x(i, v) - mean(k, v);
      squares[static_cast<size_t>(k)] += d * d;
    }
    for (int g = 0; g <= k; ++g) {
      count(g, v) = c[static_cast<size_t>(g)];
      sd(g, v) = c[static_cast<size_t>(g)] > 1 ? std::sqrt(squares[static_cast<size_t>(g)] / (c[static_cast<size_t>(g)] - 1)) : NA_REAL;
    }
  }
  return List::create(Rcpp::Named("count") = count, Rcpp::Named("mean") = mean, Rcpp::Named("sd") = sd);
}
