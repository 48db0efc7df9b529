#include "kmeans/matrix_starts.h"

#include <cfloat>
#include <utility>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/scan_bounds.h"
#include "hierarchical/agglomeration.h"
#include "hierarchical/agglomeration_cuts.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/case_order.h"
#include "model/euclidean_distance.h"

namespace {


void CopyRow(const double* row, int32_t nvars, CCase& centre) {
  double* c = centre.Variables().Data();
  for (int32_t v = 0; v < nvars; ++v) c[v] = row[v];
}

// The first strictly smallest pair a < b of the k x k pair distances kept in
// pair (upper triangle), scanned as the reference scans its centres.
void ClosestPair(const std::vector<double>& pair, int32_t k, int32_t& a, int32_t& b, double& m) {
  a = b = -1;
  m = DBL_MAX;
  for (int32_t i = 0; i + 1 < k; ++i)
    for (int32_t j = i + 1; j < k; ++j) {
      const double d = pair[static_cast<size_t>(i) * k + j];
      if (d < m) {
        m = d;
        a = i;
        b = j;
      }
    }
}

// The random start on its drawn fractions: centre g's variable v is
// lo + f * (hi - lo) over the variable's range, as NextUniform computes it.
void RandomStartFromFractions(const CCaseMatrix& data, const std::vector<double>& fractions,
                              TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t nvars = k > 0 ? centres[0].NumVariables() : 0;
  std::vector<double> lo(static_cast<size_t>(nvars)), hi(static_cast<size_t>(nvars));
  VariableRanges(data, nvars, lo.data(), hi.data());
  for (int32_t g = 0; g < k; ++g) {
    double* c = centres[g].Variables().Data();
    const double* f = fractions.data() + static_cast<size_t>(g) * nvars;
    for (int32_t v = 0; v < nvars; ++v) c[v] = lo[v] + f[v] * (hi[v] - lo[v]);
  }
}

}  // namespace

void DistanceStartOnMatrixInOrder(const CCaseMatrix& data, const TVector<int32_t>& order,
                                  int32_t n, TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t nvars = data.NumVariables();
  for (int32_t g = 0; g < k; ++g) CopyRow(data.Row(order[g]), nvars, centres[g]);

  // pair[i * k + j], i < j: the distance between centres i and j, measured
  // from i to j as the reference does.
  std::vector<double> pair(static_cast<size_t>(k) * k, 0.0);
  auto measure = [&](int32_t i, int32_t j) {
    pair[static_cast<size_t>(i) * k + j] = EuclideanDistance(
        centres[i].Variables().Data(), centres[j].Variables().Data(), nvars);
  };
  for (int32_t i = 0; i + 1 < k; ++i)
    for (int32_t j = i + 1; j < k; ++j) measure(i, j);

  int32_t a, b;
  double m;
  ClosestPair(pair, k, a, b, m);
  std::vector<double> distances(static_cast<size_t>(k));
  for (int32_t p = k; p < n; ++p) {
    if (a < 0) break;  // no closest pair: nothing is ever replaced
    const double* candidate = data.Row(order[p]);
    for (int32_t g = 0; g < k; ++g)
      distances[g] = EuclideanDistance(candidate, centres[g].Variables().Data(), nvars);
    double dmin = distances[0];
    for (int32_t g = 1; g < k; ++g)
      if (dmin > distances[g]) dmin = distances[g];
    if (!(dmin > m)) continue;
    const int32_t replaced = distances[b] > distances[a] ? a : b;
    CopyRow(candidate, nvars, centres[replaced]);
    for (int32_t g = 0; g < k; ++g) {
      if (g < replaced) measure(g, replaced);
      if (g > replaced) measure(replaced, g);
    }
    ClosestPair(pair, k, a, b, m);
  }
}

void HierarchicalStartOnMatrixInOrder(const CCaseMatrix& data, const TVector<int32_t>& order,
                                      int32_t n, TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t nvars = data.NumVariables();
  for (int32_t g = 0; g < k; ++g) centres[g].Fill(0.0);

  // The reference's agglomeration of the sample, through the hierarchical
  // engine's single run; where that run ran out of finite distances above
  // the cut, through the reference itself (which keeps the clusters left).
  CCaseMatrix sampleRows;
  SampleRows(data, order, n, sampleRows);
  const int32_t cut = k < n ? k : n;
  CAgglomerationCuts cuts = AgglomerateCuts(sampleRows, cut, cut, orvane::LM_COMPLETE);
  const TVector<CCase> means = cuts.stuckAt > cut
                                   ? AgglomerateCasesUntilStuck(sampleRows, cut, orvane::LM_COMPLETE)
                                   : std::move(cuts.means[0]);
  for (int32_t g = 0; g < means.Size(); ++g) CopyRow(means[g].Variables().Data(), nvars, centres[g]);
}

void DensityStartOnMatrixInOrder(const CCaseMatrix& data, const TVector<int32_t>& order,
                                 int32_t n, TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t nvars = data.NumVariables();

  TMatrix<double> similarity;
  SampleSimilarities(data, order, n, similarity);

  TVector<bool> chosen(n, false);
  std::vector<double> density(static_cast<size_t>(n)), columnMax(static_cast<size_t>(n));
  std::vector<double> column(static_cast<size_t>(n)), weight(static_cast<size_t>(n));
  // Column sums and maxima, row by row: each column's sum still runs over
  // the rows in order.
  auto resetColumns = [&] {
    for (int32_t b = 0; b < n; ++b) {
      density[b] = 0.0;
      columnMax[b] = kLowestScanValue;
    }
  };
  auto addRow = [&](int32_t a) {
    for (int32_t b = 0; b < n; ++b) {
      const double s = similarity(a, b);
      density[b] += s;
      if (s > columnMax[b]) columnMax[b] = s;
    }
  };
  resetColumns();
  for (int32_t a = 0; a < n; ++a) addRow(a);

  for (int32_t r = 0; r < k; ++r) {
    const int32_t t = DensestCase(density.data(), chosen.Data(), n);
    chosen[t] = true;
    CopyRow(data.Row(order[t]), nvars, centres[r]);
    if (r + 1 == k) break;  // the last deflation would feed no later choice
    DeflationColumn(similarity, t, columnMax[t], n, column.data(), weight.data());

    // Deflation as the reference does it; row a is final once its own sweep
    // is done (its entries left of the diagonal were set by earlier rows), so
    // the next choice's column sums are gathered in the same sweep.
    resetColumns();
    for (int32_t a = 0; a < n; ++a) {
      DeflateRow(similarity, a, n, column.data(), weight.data());
      addRow(a);
    }
  }
}

void ApplyStartMethodOnMatrix(EStartMethod method, const CCaseMatrix& data,
                              CMTRandomGenerator& generator, const CUserStarts& user,
                              TVector<CCase>& centres) {
  CDrawnStart drawn;
  DrawStartOnMatrix(method, data, generator, user, centres, drawn);
  CompleteStartOnMatrix(data, drawn, centres);
}

void DrawStartOnMatrix(EStartMethod method, const CCaseMatrix& data,
                       CMTRandomGenerator& generator, const CUserStarts& user,
                       TVector<CCase>& centres, CDrawnStart& drawn, bool deferKeys) {
  static const std::vector<CCaseMembership> kNoStartCases;
  drawn.method = method;
  drawn.startCases = nullptr;
  drawn.keysDeferred = false;
  switch (method) {
    case EStartMethod::kDistance:
    case EStartMethod::kHierarchical:
    case EStartMethod::kDensity: {
      const int32_t n = data.NumCases();
      if (deferKeys) {
        drawn.keyDraws = generator;
        drawn.keysDeferred = true;
        generator.SkipKeys(n);
        break;
      }
      if (drawn.keys.Size() != n) drawn.keys = TVector<int32_t>(n);
      generator.NextKeys(drawn.keys.Data(), n);
      break;
    }
    case EStartMethod::kRandom: {
      const int32_t k = centres.Size();
      const int32_t nvars = k > 0 ? centres[0].NumVariables() : 0;
      drawn.fractions.resize(static_cast<size_t>(k) * nvars);
      for (double& f : drawn.fractions) f = generator.NextFraction();
      break;
    }
    case EStartMethod::kUserCase:
      drawn.startCases = user.startCases != nullptr ? user.startCases : &kNoStartCases;
      CheckUserStartCases(*drawn.startCases, data.NumCases());
      break;
    case EStartMethod::kUserMeans:
      // A copy of the user's means: nothing left to complete.
      drawn.method = EStartMethod::kNone;
      UserMeansStart(user.means, centres);
      break;
    case EStartMethod::kNone: break;
  }
}

void CompleteStartOnMatrix(const CCaseMatrix& data, CDrawnStart& drawn,
                           TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t n = StartSampleSize(data.NumCases());
  if (drawn.keysDeferred) {
    if (drawn.keys.Size() != data.NumCases()) drawn.keys = TVector<int32_t>(data.NumCases());
    drawn.keyDraws.NextKeys(drawn.keys.Data(), data.NumCases());
    drawn.keysDeferred = false;
  }
  switch (drawn.method) {
    case EStartMethod::kDistance:
      DistanceStartOnMatrixInOrder(data, LeadingOrderFromKeys(drawn.keys, n > k ? n : k), n,
                                   centres);
      break;
    case EStartMethod::kHierarchical:
      HierarchicalStartOnMatrixInOrder(data, LeadingOrderFromKeys(drawn.keys, n), n, centres);
      break;
    case EStartMethod::kDensity:
      DensityStartOnMatrixInOrder(data, LeadingOrderFromKeys(drawn.keys, n), n, centres);
      break;
    case EStartMethod::kRandom: RandomStartFromFractions(data, drawn.fractions, centres); break;
    case EStartMethod::kUserCase: UserCaseStart(data, *drawn.startCases, centres); break;
    case EStartMethod::kUserMeans:
    case EStartMethod::kNone: break;
  }
}
