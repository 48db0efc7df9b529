/*
 * Fills the k starting centres of one replication, by the method that StartMethodFor picks from
 * the strategy and the replication number and ApplyStartMethod carries out. The distance,
 * hierarchical and density starts shuffle the cases with the generator and work mainly on a sample
 * from the front of that order, while the random start draws values within each variable's range.
 * The user starts take given memberships or means and draw nothing. The caller's vector sets k by
 * its size. All draws advance one shared generator, so changing their number or order changes the
 * starts of later replications.
 */
#include "kmeans/starting_points.h"

#include <cfloat>

#include "foundation/basic_exception.h"
#include "foundation/matrix.h"
#include "foundation/scan_bounds.h"
#include "hierarchical/agglomeration.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/start_strategy.h"
#include "model/euclidean_distance.h"

namespace {

// Centre g takes the values of the point (its group index stays its number).
void CopyValues(const CCase& from, CCase& centre) { centre.Variables() = from.Variables(); }

// Centre g takes the nvars values of a case's row.
void CopyRow(const double* row, int32_t nvars, CCase& centre) {
  TVector<double> values(nvars);
  for (int32_t v = 0; v < nvars; ++v) values[v] = row[v];
  centre.Variables() = values;
}

// The closest pair a < b of centres, the first of equally close pairs; a = -1
// when no pair is closer than the largest finite double.
void ClosestPair(const TVector<CCase>& centres, int32_t& a, int32_t& b, double& m) {
  a = b = -1;
  m = DBL_MAX;
  const int32_t k = centres.Size();
  for (int32_t i = 0; i + 1 < k; ++i)
    for (int32_t j = i + 1; j < k; ++j) {
      const double d = centres[i].Distance(centres[j]);
      // The strict comparison keeps the first of equal pairs and passes over a distance that is
      // not a number.
      if (d < m) {
        m = d;
        a = i;
        b = j;
      }
    }
}

}  // namespace

// The mixed strategy cycles distance, hierarchical, density from r = 0. The user strategies use
// the user's start once and then join the same cycle at r, so r = 1 is hierarchical, r = 2 density
// and r = 3 distance. An unknown strategy gives kNone.
EStartMethod StartMethodFor(int32_t strategy, int32_t r) {
  static const EStartMethod kCycle[3] = {EStartMethod::kDistance, EStartMethod::kHierarchical,
                                         EStartMethod::kDensity};
  switch (strategy) {
    case orvane::SS_DISTANCE: return EStartMethod::kDistance;
    case orvane::SS_HIERARCHICAL: return EStartMethod::kHierarchical;
    case orvane::SS_DENSITY: return EStartMethod::kDensity;
    case orvane::SS_MIXED: return kCycle[r % 3];
    case orvane::SS_RANDOM: return EStartMethod::kRandom;
    case orvane::SS_USER_CASE: return r == 0 ? EStartMethod::kUserCase : kCycle[r % 3];
    case orvane::SS_USER_MEAN: return r == 0 ? EStartMethod::kUserMeans : kCycle[r % 3];
    default: return EStartMethod::kNone;
  }
}

namespace {

// The report texts of each method, in EStartMethod order: the label of the
// pairwise table's row (padded to 16) and the name in the choice line.
struct CStartMethodText {
  const wchar_t* label;
  const wchar_t* name;
};
constexpr CStartMethodText kStartMethodTexts[] = {
    {L"Distance        ", L"distance start"},
    {L"Hierarchical    ", L"hierarchical start"},
    {L"Density         ", L"density start"},
    {L"Random          ", L"random start"},
    {L"User Groups     ", L"user-defined group membership start"},
    {L"User Means      ", L"user-defined means start"},
    {L"Zero Centres    ", L"zero centres start"},  // kNone
};
// Checks the number of entries only; their order must be kept in step with EStartMethod by hand,
// since the label and name lookups index by the enumerator's value.
static_assert(sizeof(kStartMethodTexts) / sizeof(kStartMethodTexts[0]) ==
              static_cast<size_t>(EStartMethod::kNone) + 1);

}  // namespace

const wchar_t* StartMethodLabel(EStartMethod method) {
  return kStartMethodTexts[static_cast<size_t>(method)].label;
}

const wchar_t* StartMethodName(EStartMethod method) {
  return kStartMethodTexts[static_cast<size_t>(method)].name;
}

// Gives nullptr for a value that is not a start strategy.
const wchar_t* StrategyStartLine(int32_t strategy) {
  const orvane::CStartStrategyText* text = orvane::StartStrategyText(strategy);
  return text != nullptr ? text->startLine : nullptr;
}

// Draws one key for every case, even when only a small sample is used afterwards, so the number of
// keys depends on n alone.
TVector<int32_t> RandomCaseOrder(int32_t n, CMTRandomGenerator& generator) {
  TVector<int32_t> keys(n);
  for (int32_t p = 0; p < n; ++p) keys[p] = generator.NextKey();
  return OrderByDescendingKeys(keys);
}

// An exchange sort on its own copy of the keys, with a number of comparisons that grows with the
// square of n. It is not stable: keys 1, 1, 2 give the order 2, 1, 0, where a stable sort would
// give 2, 0, 1. Another sort could therefore change the samples whenever keys tie.
TVector<int32_t> OrderByDescendingKeys(TVector<int32_t> keys) {
  const int32_t n = keys.Size();
  TVector<int32_t> order(n);
  for (int32_t p = 0; p < n; ++p) order[p] = p;
  for (int32_t a = 0; a + 1 < n; ++a)
    for (int32_t b = a + 1; b < n; ++b)
      if (keys[a] < keys[b]) {
        const int32_t key = keys[a];
        keys[a] = keys[b];
        keys[b] = key;
        const int32_t position = order[a];
        order[a] = order[b];
        order[b] = position;
      }
  return order;
}

// Up to 50 cases are all used; above that a tenth, held between 50 and 250. So 300 cases give 50,
// 1200 give 120 and 4000 give 250.
int32_t StartSampleSize(int32_t ncases) {
  if (ncases <= 50) return ncases;
  int32_t n = ncases / 10;
  if (n < 50) n = 50;
  if (n > 250) n = 250;
  return n;
}

// Starts from the first k cases of the random order, so k must not exceed the number of cases.
// Each further sample case then replaces a centre if it lies farther from every centre than the
// two closest centres lie from each other, which spreads the centres out.
void DistanceStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                   TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t nvars = cases.NumVariables();
  const TVector<int32_t> order = RandomCaseOrder(cases.NumCases(), generator);
  for (int32_t g = 0; g < k; ++g) CopyRow(cases.Row(order[g]), nvars, centres[g]);

  int32_t a, b;
  double m;
  ClosestPair(centres, a, b, m);
  const int32_t n = StartSampleSize(cases.NumCases());
  TVector<double> distances(k);
  for (int32_t p = k; p < n; ++p) {
    const double* candidate = cases.Row(order[p]);
    for (int32_t g = 0; g < k; ++g)
      distances[g] = EuclideanDistance(candidate, centres[g].Variables().Data(), nvars);
    // Without a closest pair (k = 1, or no finite pair distance) nothing is replaced.
    if (a < 0 || !(distances.MinValue() > m)) continue;
    // The member of the closest pair nearer to the candidate gives way, b on a tie: with distances
    // 3 to a and 5 to b, a is replaced.
    CopyRow(candidate, nvars, centres[distances[b] > distances[a] ? a : b]);
    // The replaced centre may have belonged to other close pairs too, so the pair and its distance
    // are searched afresh before the next candidate.
    ClosestPair(centres, a, b, m);
  }
}

void HierarchicalStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                       TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  // The clustering may return fewer than k means, and the centres may still hold values from an
  // earlier replication, so all are cleared first.
  for (int32_t g = 0; g < k; ++g) centres[g].Fill(0.0);
  const TVector<int32_t> order = RandomCaseOrder(cases.NumCases(), generator);
  const int32_t n = StartSampleSize(cases.NumCases());

  // The sample agglomerated under complete linkage down to k clusters (or
  // as far as finite distances go); with k above the sample, every case of
  // it is a centre and the others stay at zero.
  CCaseMatrix sampleRows;
  SampleRows(cases, order, n, sampleRows);
  const TVector<CCase> means = AgglomerateCasesUntilStuck(sampleRows, k < n ? k : n, orvane::LM_COMPLETE);
  for (int32_t g = 0; g < means.Size(); ++g) CopyValues(means[g], centres[g]);
}

// Picks k sample cases one by one, each time the case with the largest sum of similarities to the
// others, then lowers the similarities around it so that the next pick tends to fall in another
// dense region.
void DensityStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                  TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t nvars = cases.NumVariables();
  const TVector<int32_t> order = RandomCaseOrder(cases.NumCases(), generator);
  const int32_t n = StartSampleSize(cases.NumCases());

  TMatrix<double> similarity;
  SampleSimilarities(cases, order, n, similarity);

  TVector<bool> chosen(n, false);
  TVector<double> density(n), columnMax(n), column(n), weight(n);

  // Sums and maxima are taken again in every round because the deflation at the end of the
  // previous one changed the matrix.
  for (int32_t r = 0; r < k; ++r) {
    for (int32_t b = 0; b < n; ++b) {
      double sum = 0.0;
      double max = kLowestScanValue;
      for (int32_t a = 0; a < n; ++a) {
        sum += similarity(a, b);
        if (similarity(a, b) > max) max = similarity(a, b);
      }
      density[b] = sum;
      columnMax[b] = max;
    }

    const int32_t t = DensestCase(density.Data(), chosen.Data(), n);
    chosen[t] = true;
    CopyRow(cases.Row(order[t]), nvars, centres[r]);

    // Deflation: the chosen case's similarities drop to zero and those of the
    // cases similar to it are lowered.
    DeflationColumn(similarity, t, columnMax[t], n, column.Data(), weight.Data());
    for (int32_t a = 0; a < n; ++a) DeflateRow(similarity, a, n, column.Data(), weight.Data());
  }
}

void RandomStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                 TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  // The number of variables comes from the centres, and k = 0 gives no draws. Otherwise values are
  // drawn centre by centre, variable by variable.
  const int32_t nvars = k > 0 ? centres[0].NumVariables() : 0;
  TVector<double> lo(nvars), hi(nvars);
  VariableRanges(cases, nvars, lo.Data(), hi.Data());
  for (int32_t g = 0; g < k; ++g) {
    TVector<double>& c = centres[g].Variables();
    for (int32_t v = 0; v < nvars; ++v) c[v] = generator.NextUniform(lo[v], hi[v]);
  }
}

void SampleRows(const CCaseMatrix& cases, const TVector<int32_t>& order, int32_t n, CCaseMatrix& sample) {
  const int32_t nvars = cases.NumVariables();
  TVector<CCase> points(n);
  for (int32_t i = 0; i < n; ++i) {
    points[i].Reset(i, nvars, 0.0);
    CopyRow(cases.Row(order[i]), nvars, points[i]);
  }
  sample.Assign(points, n, nvars);
}

// Similarity is 1 / (distance + 1): distance 0 gives 1, 1 gives 0.5 and 3 gives 0.25. The diagonal
// is zero so that a case adds nothing to its own density.
void SampleSimilarities(const CCaseMatrix& cases, const TVector<int32_t>& order, int32_t n,
                        TMatrix<double>& similarity) {
  const int32_t nvars = cases.NumVariables();
  similarity.Resize(n, n);
  for (int32_t a = 0; a < n; ++a) {
    similarity(a, a) = 0.0;
    for (int32_t b = a + 1; b < n; ++b)
      similarity(a, b) = similarity(b, a) =
          1.0 / (EuclideanDistance(cases.Row(order[a]), cases.Row(order[b]), nvars) + 1.0);
  }
}

// Returns a sample position, not a case number; the caller maps it through order. Equal densities
// go to the lowest position.
int32_t DensestCase(const double* density, const bool* chosen, int32_t n) {
  int32_t t = -1;
  double best = kLowestScanValue;
  for (int32_t b = 0; b < n; ++b)
    if (!chosen[b] && density[b] > best) {
      best = density[b];
      t = b;
    }
  if (t < 0) {  // every sample case chosen already (k above the sample size)
    best = kLowestScanValue;
    for (int32_t b = 0; b < n; ++b)
      if (density[b] > best) {
        best = density[b];
        t = b;
      }
  }
  if (t < 0) {  // densities that are not numbers: take the first unchosen case
    t = 0;
    for (int32_t b = 0; b < n; ++b)
      if (!chosen[b]) {
        t = b;
        break;
      }
  }
  return t;
}

// The diagonal holds zero, so the chosen case's own entry is set to v, its column maximum. That
// makes weight[t] equal 1 and lets the subtraction in DeflateRow cancel row t: with v = 0.5 and a
// similarity of 0.25, 0.25 - 0.5 * 0.5 = 0. When v is zero the weights are zero too, which avoids
// the division and leaves the matrix unchanged.
void DeflationColumn(const TMatrix<double>& similarity, int32_t t, double v, int32_t n, double* column,
                     double* weight) {
  for (int32_t a = 0; a < n; ++a) column[a] = similarity(a, t);
  column[t] = v;
  for (int32_t a = 0; a < n; ++a) weight[a] = v == 0.0 ? 0.0 : column[a] / v;
}

// Handles only the pairs with b above a and mirrors the result, so calling it once for each a
// lowers every pair exactly once and leaves the diagonal alone.
void DeflateRow(TMatrix<double>& similarity, int32_t a, int32_t n, const double* column, const double* weight) {
  for (int32_t b = a + 1; b < n; ++b) {
    double s = similarity(a, b) - weight[b] * column[a];
    // Without the floor, a pair could turn negative and pull down the densities of later rounds.
    if (s < 0.0) s = 0.0;
    similarity(a, b) = similarity(b, a) = s;
  }
}

// With no cases, lo and hi keep their opening values, lo above hi. Values that are not numbers
// fail both comparisons and are ignored.
void VariableRanges(const CCaseMatrix& cases, int32_t nvars, double* lo, double* hi) {
  for (int32_t v = 0; v < nvars; ++v) {
    lo[v] = kHighestScanValue;
    hi[v] = kLowestScanValue;
  }
  for (int32_t i = 0; i < cases.NumCases(); ++i) {
    const double* x = cases.Row(i);
    for (int32_t v = 0; v < nvars; ++v) {
      if (x[v] < lo[v]) lo[v] = x[v];
      // Not an else branch: the first value of a variable has to set both bounds.
      if (x[v] > hi[v]) hi[v] = x[v];
    }
  }
}

// Extra entries are accepted; UserCaseStart reads only the first ncases.
void CheckUserStartCases(const std::vector<CCaseMembership>& startCases, int32_t ncases) {
  if (static_cast<int64_t>(startCases.size()) < ncases)
    throw CBasicException(FormatText(L"There are %d user start cases for %d cases; a user start "
                                     L"case is needed for every case, in case order.",
                                     static_cast<int>(startCases.size()), ncases),
                          E_FAIL);
}

// Makes each centre the mean of the cases the user put in its group. The list is checked before
// the centres are cleared, so a list that is too short leaves them untouched.
void UserCaseStart(const CCaseMatrix& cases, const std::vector<CCaseMembership>& startCases,
                   TVector<CCase>& centres) {
  const int32_t k = centres.Size();
  const int32_t ncases = cases.NumCases();
  CheckUserStartCases(startCases, ncases);
  TVector<int32_t> counts(k, 0);
  for (int32_t g = 0; g < k; ++g) centres[g].Fill(0.0);
  for (int32_t i = 0; i < ncases; ++i) {
    const int32_t g = startCases[static_cast<size_t>(i)].Lookup(k) - 1;
    // Lookup counts groups from 1; a case whose group falls outside 1 to k is left out of every
    // mean.
    if (g < 0 || g >= k) continue;
    // Over the centre's own values, as adding one point to another does.
    double* sum = centres[g].Variables().Data();
    const double* x = cases.Row(i);
    for (int32_t v = 0; v < centres[g].NumVariables(); ++v) sum[v] += x[v];
    ++counts[g];
  }
  // A group without cases keeps its zero centre instead of being divided by zero.
  for (int32_t g = 0; g < k; ++g)
    if (counts[g] >= 1) centres[g] /= counts[g];
}

// Both checks come before the assignment, so a failure leaves the centres as they were.
void UserMeansStart(const TVector<CCase>* means, TVector<CCase>& centres) {
  if (means == nullptr || means->Size() != centres.Size())
    throw CBasicException(L"Cannot find user defined group means.", E_FAIL);
  centres = *means;
}

void ApplyStartMethod(EStartMethod method, const CCaseMatrix& cases,
                      CMTRandomGenerator& generator, const CUserStarts& user,
                      TVector<CCase>& centres) {
  // Stands for a null list, so that missing start cases raise the count error of
  // CheckUserStartCases rather than dereferencing null.
  static const std::vector<CCaseMembership> kNoStartCases;
  switch (method) {
    case EStartMethod::kDistance: DistanceStart(cases, generator, centres); break;
    case EStartMethod::kHierarchical: HierarchicalStart(cases, generator, centres); break;
    case EStartMethod::kDensity: DensityStart(cases, generator, centres); break;
    case EStartMethod::kRandom: RandomStart(cases, generator, centres); break;
    case EStartMethod::kUserCase:
      UserCaseStart(cases, user.startCases != nullptr ? *user.startCases : kNoStartCases, centres);
      break;
    case EStartMethod::kUserMeans: UserMeansStart(user.means, centres); break;
    // The centres stay as the caller passed them.
    case EStartMethod::kNone: break;
  }
}
