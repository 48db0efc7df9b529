#include "hierarchical/agglomeration.h"

#include <cfloat>
#include <cmath>

#include "foundation/basic_exception.h"
#include "hierarchical/linkage_method.h"

namespace {

// Euclidean distance of two rows of numVariables values: the square root of
// the running sum of squared differences, in variable order.
double RowDistance(const double* a, const double* b, int32_t numVariables) {
  double sum = 0.0;
  for (int32_t v = 0; v < numVariables; ++v) {
    const double d = a[v] - b[v];
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace

void FillDistanceMatrix(const TVector<CCase>& cases, TMatrix<double>& distances) {
  const int32_t n = cases.Size();
  distances.Resize(n, n);
  for (int32_t k = 0; k < n; ++k) {
    distances(k, k) = 0.0;
    const CCase& a = cases[k];
    for (int32_t l = k + 1; l < n; ++l) {
      const double d =
          RowDistance(a.Variables().Data(), cases[l].Variables().Data(), a.NumVariables());
      distances(k, l) = d;
      distances(l, k) = d;
    }
  }
}

bool FindClosestPair(const TMatrix<double>& distances, const TVector<int32_t>& sizes,
                     bool divideBySizes, int32_t& first, int32_t& second) {
  const int32_t n = sizes.Size();
  double best = DBL_MAX;
  bool found = false;
  for (int32_t k = 0; k < n - 1; ++k) {
    if (sizes[k] <= 0) continue;
    const double* row = &distances(k, 0);
    for (int32_t l = k + 1; l < n; ++l) {
      if (sizes[l] <= 0) continue;
      const double value = divideBySizes ? row[l] / (static_cast<double>(sizes[k]) * sizes[l]) : row[l];
      if (value < best) {
        best = value;
        first = k;
        second = l;
        found = true;
      }
    }
  }
  return found;
}

namespace {

// The agglomeration down to numGroups clusters; every merge goes to recorder
// when it is not null.
TVector<CCase> Agglomerate(const TVector<CCase>& cases, int32_t numGroups, int32_t linkage,
                           CMergeSequenceBuilder* recorder) {
  const int32_t n = cases.Size();
  if (numGroups < 1 || numGroups > n)
    throw CBasicException(
        FormatText(L"Cannot form %d groups from %d cases: the number of groups must lie between 1 "
                   L"and the number of cases.",
                   numGroups, n),
        E_FAIL);
  if (!IsValidLinkage(linkage))
    throw CBasicException(FormatText(L"The linkage method %d is not one of single (0), average "
                                     L"(1) or complete (2).",
                                     linkage),
                          E_FAIL);
  const int32_t numVariables = n > 0 ? cases[0].NumVariables() : 0;
  if (static_cast<int64_t>(n) * numVariables > INT32_MAX)
    throw CBasicException(L"Could not allocate buffer", E_OUTOFMEMORY);

  // Working vectors, one row of numVariables values per position: the sum of
  // the members' values (single, complete) or their mean (average).
  TVector<double> working(n * numVariables);
  for (int32_t k = 0; k < n; ++k)
    for (int32_t v = 0; v < numVariables; ++v) working[k * numVariables + v] = cases[k].Variables()[v];
  TVector<int32_t> sizes(n);
  for (int32_t k = 0; k < n; ++k) sizes[k] = 1;
  TMatrix<double> distances;
  FillDistanceMatrix(cases, distances);

  for (int32_t clusters = n; clusters > numGroups; --clusters) {
    int32_t f = 0;
    int32_t e = 0;
    if (!FindClosestPair(distances, sizes, false, f, e))
      throw CBasicException(
          FormatText(L"Cannot merge %d clusters into %d: no finite distance is left between them "
                     L"(the data hold values that are not finite or too large).",
                     clusters, clusters - 1),
          E_FAIL);
    if (recorder != nullptr) recorder->Add(f, e, distances(f, e));
    double* vf = working.Data() + f * numVariables;
    double* ve = working.Data() + e * numVariables;
    if (linkage == kLinkageAverage) {
      // Size-weighted mean, evaluated left to right: (F * sizeF) / total + (E * sizeE) / total.
      const double sizeF = sizes[f], sizeE = sizes[e];
      const double total = sizeF + sizeE;
      for (int32_t v = 0; v < numVariables; ++v) vf[v] = vf[v] * sizeF / total + ve[v] * sizeE / total;
      for (int32_t v = 0; v < numVariables; ++v) ve[v] = 0.0;
      for (int32_t s = 0; s < n; ++s) {
        if (sizes[s] <= 0 || s == f || s == e) continue;
        const double d = RowDistance(vf, working.Data() + s * numVariables, numVariables);
        distances(s, f) = d;
        distances(f, s) = d;
      }
    } else {
      const bool keepSmaller = linkage == kLinkageSingle;
      for (int32_t v = 0; v < numVariables; ++v) vf[v] += ve[v];
      for (int32_t v = 0; v < numVariables; ++v) ve[v] = 0.0;
      for (int32_t s = 0; s < n; ++s) {
        if (sizes[s] <= 0 || s == f || s == e) continue;
        const double viaE = distances(s, e);
        if (keepSmaller ? viaE < distances(s, f) : viaE > distances(s, f)) {
          distances(s, f) = viaE;
          distances(f, s) = viaE;
        }
      }
    }
    for (int32_t s = 0; s < n; ++s) {
      if (sizes[s] <= 0 || s == f || s == e) continue;
      distances(s, e) = 0.0;
      distances(e, s) = 0.0;
    }
    sizes[f] += sizes[e];
    sizes[e] = 0;
  }

  TVector<CCase> means(numGroups);
  int32_t group = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (sizes[k] <= 0) continue;
    CCase& mean = means[group];
    mean.Reset(group + 1, numVariables, 0.0);
    const double* row = working.Data() + k * numVariables;
    for (int32_t v = 0; v < numVariables; ++v) mean.Variables()[v] = row[v];
    if (linkage != kLinkageAverage) mean /= static_cast<double>(sizes[k]);
    ++group;
  }
  return means;
}

}  // namespace

TVector<CCase> AgglomerateCases(const TVector<CCase>& cases, int32_t numGroups, int32_t linkage) {
  return Agglomerate(cases, numGroups, linkage, nullptr);
}

std::vector<SMergeStep> AgglomerationMergeSequence(const TVector<CCase>& cases, int32_t linkage) {
  CMergeSequenceBuilder recorder(cases.Size());
  if (cases.Size() > 1) Agglomerate(cases, 1, linkage, &recorder);
  return recorder.TakeSteps();
}
