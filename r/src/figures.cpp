// The numbers the R package computes around an estimation: the preparation
// of the variables, the quality figures of the summary table, the nearest
// group mean of new cases and the group moments of the profiles. Each keeps
// the order of evaluation of zolv's own computation (sums in case order,
// distances as the square root of the running sum over the variables).
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"
#include "model/euclidean_distance.h"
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

// The cases whose silhouette is measured: all of them up to limit, else
// limit distinct cases in ascending order, drawn by a partial Fisher-Yates
// shuffle from mt19937 (specified exactly by the standard) seeded with seed.
std::vector<int> SilhouetteSample(int numCases, int limit, uint32_t seed) {
  std::vector<int> cases(static_cast<size_t>(numCases));
  for (int i = 0; i < numCases; ++i) cases[static_cast<size_t>(i)] = i;
  if (numCases <= limit) return cases;
  std::mt19937 generator(seed);
  for (int i = 0; i < limit; ++i) {
    const uint32_t span = static_cast<uint32_t>(numCases - i);
    const uint32_t bound = UINT32_MAX - UINT32_MAX % span;
    uint32_t draw;
    do draw = static_cast<uint32_t>(generator()); while (draw >= bound);
    std::swap(cases[static_cast<size_t>(i)], cases[static_cast<size_t>(i) + draw % span]);
  }
  cases.resize(static_cast<size_t>(limit));
  std::sort(cases.begin(), cases.end());
  return cases;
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

// The quality figures of one solution on the data as analysed: groups holds
// each case's 1-based group below k or NA. Within SS about the members'
// means, the Calinski-Harabasz index (NA below 2 non-empty groups, at
// n <= groups or within SS 0) and the mean silhouette width over sample
// (0-based case indices; NA below 2 non-empty groups or at n <= groups).
// [[Rcpp::export(.orvane_quality)]]
List Quality(NumericMatrix x, IntegerVector groups, int k, IntegerVector sample) {
  const int n = x.nrow(), numVariables = x.ncol();
  std::vector<double> sizes(static_cast<size_t>(k), 0.0);
  std::vector<double> means(static_cast<size_t>(k) * numVariables, 0.0);
  std::vector<double> total(static_cast<size_t>(numVariables), 0.0);
  for (int i = 0; i < n; ++i) {
    if (groups[i] == NA_INTEGER) continue;
    const size_t g = static_cast<size_t>(groups[i] - 1);
    sizes[g] += 1.0;
    for (int v = 0; v < numVariables; ++v) {
      means[g * numVariables + v] += x(i, v);
      total[static_cast<size_t>(v)] += x(i, v);
    }
  }
  int assigned = 0, nonEmpty = 0;
  for (double size : sizes) {
    assigned += static_cast<int>(size);
    if (size > 0) ++nonEmpty;
  }
  double within = 0.0, between = 0.0;
  double ch = NA_REAL, silhouette = NA_REAL;
  int silhouetteCases = 0;
  if (assigned > 0) {
    for (size_t g = 0; g < static_cast<size_t>(k); ++g)
      for (int v = 0; v < numVariables; ++v)
        if (sizes[g] > 0) means[g * numVariables + v] /= sizes[g];
    for (double& t : total) t /= assigned;
    for (int i = 0; i < n; ++i) {
      if (groups[i] == NA_INTEGER) continue;
      const size_t g = static_cast<size_t>(groups[i] - 1);
      for (int v = 0; v < numVariables; ++v) {
        const double d = x(i, v) - means[g * numVariables + v];
        within += d * d;
      }
    }
    for (size_t g = 0; g < static_cast<size_t>(k); ++g) {
      if (sizes[g] == 0) continue;
      double squares = 0.0;
      for (int v = 0; v < numVariables; ++v) {
        const double d = means[g * numVariables + v] - total[static_cast<size_t>(v)];
        squares += d * d;
      }
      between += sizes[g] * squares;
    }
    if (nonEmpty >= 2 && assigned > nonEmpty && within > 0.0)
      ch = between * (assigned - nonEmpty) / (within * (nonEmpty - 1));
  }

  // The silhouette over the sampled cases that have a group.
  std::vector<int> members;
  for (R_xlen_t t = 0; t < sample.size(); ++t)
    if (groups[sample[t]] != NA_INTEGER) members.push_back(sample[t]);
  const size_t m = members.size();
  std::vector<int> counts(static_cast<size_t>(k), 0);
  for (int i : members) ++counts[static_cast<size_t>(groups[i] - 1)];
  int sampledNonEmpty = 0;
  for (int c : counts) sampledNonEmpty += c > 0;
  silhouetteCases = static_cast<int>(m);
  if (sampledNonEmpty >= 2 && static_cast<int>(m) > sampledNonEmpty) {
    std::vector<double> rows(m * static_cast<size_t>(numVariables));
    for (size_t t = 0; t < m; ++t)
      for (int v = 0; v < numVariables; ++v) rows[t * numVariables + v] = x(members[t], v);
    std::vector<double> sums(static_cast<size_t>(k));
    double widths = 0.0;
    for (size_t t = 0; t < m; ++t) {
      if ((t & 255) == 0) Rcpp::checkUserInterrupt();
      std::fill(sums.begin(), sums.end(), 0.0);
      for (size_t u = 0; u < m; ++u)
        if (u != t)
          sums[static_cast<size_t>(groups[members[u]] - 1)] +=
              EuclideanDistance(&rows[t * numVariables], &rows[u * numVariables], numVariables);
      const int own = groups[members[t]] - 1;
      const int ownCount = counts[static_cast<size_t>(own)];
      if (ownCount < 2) continue;  // a single-member group has width 0
      const double a = sums[static_cast<size_t>(own)] / (ownCount - 1);
      double nearest = INFINITY;
      for (int g = 0; g < k; ++g)
        if (g != own && counts[static_cast<size_t>(g)] > 0)
          nearest = std::fmin(nearest, sums[static_cast<size_t>(g)] / counts[static_cast<size_t>(g)]);
      const double larger = std::fmax(a, nearest);
      if (larger > 0.0 && std::isfinite(nearest)) widths += (nearest - a) / larger;
    }
    silhouette = widths / static_cast<double>(m);
  }
  int smallest = 0, largest = 0;
  if (k > 0) {
    smallest = static_cast<int>(*std::min_element(sizes.begin(), sizes.end()));
    largest = static_cast<int>(*std::max_element(sizes.begin(), sizes.end()));
  }
  return List::create(Rcpp::Named("within_ss") = within, Rcpp::Named("calinski_harabasz") = ch,
                      Rcpp::Named("silhouette") = silhouette,
                      Rcpp::Named("silhouette_cases") = silhouetteCases,
                      Rcpp::Named("smallest_group") = smallest, Rcpp::Named("largest_group") = largest);
}

// 0-based indices of the cases whose silhouette is measured.
// [[Rcpp::export(.orvane_silhouette_sample)]]
IntegerVector SampleForSilhouette(int numCases, int limit, double seed) {
  const std::vector<int> cases = SilhouetteSample(numCases, limit, static_cast<uint32_t>(static_cast<int64_t>(seed)));
  return IntegerVector(cases.begin(), cases.end());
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
    const SNearestMean answer = rule.Assign(row.data());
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
