#include "kmeans/iteration.h"

#include <cfloat>
#include <cmath>

#include "foundation/basic_exception.h"
#include "report/report_framing.h"

namespace {

// Distances from point to every centre, written into distances (sized k
// beforehand), computed as CCase::Distances does: the square root of the
// running sum of squared differences over the point's variables.
void FillDistances(const CCase& point, const TVector<CCase>& centres, TVector<double>& distances) {
  const TVector<double>& x = point.Variables();
  const int32_t nvars = x.Size();
  const int32_t k = centres.Size();
  for (int32_t g = 0; g < k; ++g) {
    const TVector<double>& c = centres[g].Variables();
    double sum = 0.0;
    for (int32_t v = 0; v < nvars; ++v) {
      const double d = x[v] - c[v];
      sum += d * d;
    }
    distances[g] = std::sqrt(sum);
  }
}

bool AllEqual(const TVector<CCase>& a, const TVector<CCase>& b) {
  for (int32_t g = 0; g < a.Size(); ++g)
    if (a[g] != b[g]) return false;
  return true;
}

}  // namespace

IterationOutcome RunIterations(TVector<CCase>& cases, TVector<CCase>& centres,
                               double outlierDistance, int32_t maxPasses,
                               const CIterationProgress* progress) {
  const int32_t k = centres.Size();
  const int32_t ncases = cases.Size();
  const double D = outlierDistance;
  const bool outliersOn = D >= 1.0;
  IStatusWindow* window = progress != nullptr ? progress->window : nullptr;

  IterationOutcome outcome;
  outcome.means = centres;
  outcome.counts.Resize(k);
  for (int32_t g = 0; g < k; ++g) outcome.counts[g] = 0;
  TVector<CCase>& means = outcome.means;
  TVector<int32_t>& counts = outcome.counts;
  TVector<double> distances(k);

  // Reference mean square: in the first pass D * R is about the largest finite
  // double, so no case at a finite distance is an outlier.
  double R = outliersOn ? DBL_MAX / D : 0.0;

  int32_t i = 0;
  while (i < maxPasses && !outcome.cancelled) {
    int32_t moved = 0;
    int32_t outliers = 0;
    double sumsq = 0.0;
    for (int32_t g = 0; g < k; ++g) {
      means[g].Fill(0.0);
      counts[g] = 0;
    }

    for (int32_t c = 0; c < ncases; ++c) {
      CCase& point = cases[c];
      FillDistances(point, centres, distances);
      const int32_t g = distances.MinIndex();
      if (point.SetGroup(g, i == 0)) ++moved;
      if (outliersOn) {
        const double d = distances.MinValue();
        const double d2 = d * d;
        sumsq += d2;
        if (d2 > D * R) {
          ++outliers;
          continue;
        }
      }
      means[g] += point;
      ++counts[g];
    }

    if (outliersOn) R = sumsq / ncases;
    // A group without members gets the zero mean: its earlier centre is not kept.
    for (int32_t g = 0; g < k; ++g)
      if (counts[g] >= 1) means[g] /= counts[g];
    outcome.outliers = outliers;

    if (window != nullptr)
      window->SetStatusMessage(
          FormatText(L"%d Groups, Replication %d, Iteration %d: %d cases classified, %d moved",
                     progress->numGroups, progress->replication, i + 1, ncases - outliers, moved));

    if (AllEqual(means, centres)) break;
    centres = means;

    if (window != nullptr && window->PumpCheckIsCanceled()) {
      outcome.cancelled = true;
      const double reached = progress->counter != nullptr
                                 ? static_cast<double>(*progress->counter) / progress->total
                                 : 0.0;
      window->AddMessage(kCanceledByUser, reached);
      break;
    }
    ++i;
    if (progress != nullptr && progress->counter != nullptr) ++*progress->counter;
  }

  outcome.endPass = i;
  outcome.passes = i + 1 < maxPasses ? i + 1 : maxPasses;
  outcome.threshold = outliersOn ? D * R : DBL_MAX;
  return outcome;
}
