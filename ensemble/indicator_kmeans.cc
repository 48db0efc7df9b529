#include "ensemble/indicator_kmeans.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/allocation.h"
#include "foundation/basic_exception.h"
#include "kmeans/case_order.h"
#include "kmeans/pass_bounds.h"
#include "kmeans/matrix_starts.h"
#include "kmeans/starting_points.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "model/euclidean_distance.h"

namespace {

constexpr int32_t kLitePasses = 1000;
// The unit roundoff of double arithmetic.
const double kUnitRoundoff = std::ldexp(1.0, -53);

}  // namespace

CIndicatorKMeans::CIndicatorKMeans(const CIndicatorPatterns& patterns) : patterns_(patterns) {}

bool CIndicatorKMeans::Run(int32_t k, int32_t startMethod, int32_t effectiveSeed,
                           TVector<int32_t>& memberships) {
  generator_.Seed(static_cast<uint32_t>(effectiveSeed));
  const int32_t n = patterns_.NumCases();
  if (n < k) return false;
  if (k < 1)
    throw CBasicException(FormatText(L"The number of groups (%d) must be at least 1.", k), E_FAIL);
  t_ = patterns_.NumVariables();
  const int64_t cells = static_cast<int64_t>(k) * t_;
  // The containers' limit: no block beyond 32 bits of bytes.
  if (cells > INT32_MAX || ByteSizeExceeds32Bits(cells, sizeof(double)))
    throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
  const size_t size = static_cast<size_t>(cells);
  const size_t groups = static_cast<size_t>(k);
  centres_.assign(size, 0.0);
  means_.assign(size, 0.0);
  counts_.assign(size, 0);
  normSq_.assign(groups, 0.0);
  estimate_.assign(groups, 0.0);
  bound_.assign(groups, 0.0);
  sizes_.assign(groups, 0);
  assignment_.assign(static_cast<size_t>(patterns_.NumPatterns()), 0);

  upper_.assign(static_cast<size_t>(patterns_.NumPatterns()), 0.0);
  lower_.assign(static_cast<size_t>(patterns_.NumPatterns()), 0.0);
  move_.assign(groups, 0.0);
  moveOther_.assign(groups, 0.0);

  StartCentres(k, startMethod);
  bool converged = false;
  for (int32_t pass = 0; pass < kLitePasses && !converged; ++pass) {
    AssignPatterns(k, pass > 0);
    converged = UpdateMeans(k);
    if (!converged) {
      MeasureMoves(k);
      centres_.swap(means_);
    }
  }
  // Without convergence the memberships come from the last means, which the
  // last pass did not assign by.
  if (!converged) AssignPatterns(k, true);

  memberships.Resize(n);
  for (int32_t c = 0; c < n; ++c)
    memberships[c] = assignment_[static_cast<size_t>(patterns_.PatternOf(c))];
  return true;
}

void CIndicatorKMeans::StartCentres(int32_t k, int32_t startMethod) {
  if (startMethod < 0 || startMethod > 2) return;  // k zero centres
  const int32_t n = patterns_.NumCases();
  const int32_t sampleSize = StartSampleSize(n);
  // The distance-based start takes its first k centres from the order, even
  // beyond the sample.
  const int32_t length = startMethod == 0 ? std::max(k, sampleSize) : sampleSize;
  const TVector<int32_t> order = RandomCaseOrderLeading(n, length, generator_);

  // The ordered cases as dense rows, and the positions of the order over them.
  TVector<CCase> rows(order.Size());
  TVector<int32_t> positions(order.Size());
  for (int32_t i = 0; i < order.Size(); ++i) {
    rows[i].Reset(i, t_, 0.0);
    patterns_.FillDense(patterns_.PatternOf(order[i]), rows[i].Variables().Data());
    positions[i] = i;
  }
  CCaseMatrix sample;
  sample.Assign(rows, rows.Size(), t_);
  TVector<CCase> centres(k);
  for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, t_, 0.0);
  switch (startMethod) {
    case 0: DistanceStartOnMatrixInOrder(sample, positions, sampleSize, centres); break;
    case 1: HierarchicalStartOnMatrixInOrder(sample, positions, sampleSize, centres); break;
    default: DensityStartOnMatrixInOrder(sample, positions, sampleSize, centres); break;
  }
  for (int32_t g = 0; g < k; ++g)
    std::copy(centres[g].Variables().Data(), centres[g].Variables().Data() + t_,
              centres_.begin() + static_cast<ptrdiff_t>(g) * t_);
}

// The sparse form of pattern p's squared distance to centre c, with h hot
// positions H, is |c|^2 + h - 2 * sum_{v in H} c_v. Its computed value e
// differs from the exact squared distance D (of the stored doubles) by at
// most rho * (|c|^2 + h + 2 * sum c_v): each of the about t + h roundings of
// the norm, the hot sum and the two last operations is at most the unit
// roundoff u relative to these non-negative terms. The reference's running
// sum of t non-negative squared differences, each rounded twice, differs from
// D by at most (t + 2) u D / (1 - (t + 2) u). rho = 4 (t + h_max + 16) u
// covers both bounds with room for the rounding of the bounds themselves.
// Centre b is then certified farther than centre a, square root and first
// minimum rule included, when the lowest value b's reference sum can take
// exceeds the highest value a's can take by the factor 1 + rho, which keeps
// their rounded square roots apart.
//
// With moved set, a pattern is first checked against its distance bounds
// (kmeans/pass_bounds.h): an upper bound of the exact distance to its centre
// and a lower bound to every other, moved with the centres; a pattern they
// certify keeps its centre without any distance. A decided pattern's bounds
// come from the sparse estimates: the exact distance to centre g lies between
// the square roots of e_g - bound_g and e_g + bound_g.
void CIndicatorKMeans::AssignPatterns(int32_t k, bool moved) {
  const int32_t t = t_;
  const double rho = 4.0 * (static_cast<double>(t) + patterns_.MaxHot() + 16.0) * kUnitRoundoff;
  const CPassBounds bounds(t);
  bool normsReady = false;
  const int32_t numPatterns = patterns_.NumPatterns();
  for (int32_t p = 0; p < numPatterns; ++p) {
    const size_t at = static_cast<size_t>(p);
    if (moved) {
      const size_t a = static_cast<size_t>(assignment_[at]);
      const double u = CPassBounds::Up(upper_[at] + move_[a]);
      const double l = CPassBounds::Down(lower_[at] - moveOther_[a]);
      upper_[at] = u;
      lower_[at] = l;
      if (bounds.Certifies(u, l)) {
        ++boundsKept_;
        continue;
      }
    }
    if (!normsReady) {
      for (int32_t g = 0; g < k; ++g) {
        const double* c = centres_.data() + static_cast<size_t>(g) * t;
        double sum = 0.0;
        for (int32_t v = 0; v < t; ++v) sum += c[v] * c[v];
        normSq_[static_cast<size_t>(g)] = sum;
      }
      normsReady = true;
    }
    const int32_t* hot = patterns_.Hot(p);
    const int32_t h = patterns_.NumHot(p);
    int32_t best = 0;
    for (int32_t g = 0; g < k; ++g) {
      const double* c = centres_.data() + static_cast<size_t>(g) * t;
      double dot = 0.0;
      for (int32_t i = 0; i < h; ++i) dot += c[hot[i]];
      const double norm = normSq_[static_cast<size_t>(g)];
      const double e = (norm + h) - 2.0 * dot;
      estimate_[static_cast<size_t>(g)] = e;
      bound_[static_cast<size_t>(g)] = rho * (norm + h + 2.0 * dot);
      if (e < estimate_[static_cast<size_t>(best)]) best = g;
    }
    const double highest =
        (estimate_[static_cast<size_t>(best)] + bound_[static_cast<size_t>(best)]) * (1.0 + rho) *
        (1.0 + rho);
    bool certified = true;
    for (int32_t g = 0; g < k && certified; ++g)
      if (g != best)
        certified =
            (estimate_[static_cast<size_t>(g)] - bound_[static_cast<size_t>(g)]) * (1.0 - rho) >
            highest;
    if (!certified) {
      best = DenseNearest(p, k);
      ++denseDecisions_;
    }
    assignment_[at] = best;
    // The bounds, past the rounding of the sum, the difference and the roots.
    const size_t b = static_cast<size_t>(best);
    upper_[at] = std::sqrt(estimate_[b] + bound_[b]) * (1.0 + 0x1p-50);
    double others = std::numeric_limits<double>::infinity();
    for (int32_t g = 0; g < k; ++g) {
      if (g == best) continue;
      const double low = estimate_[static_cast<size_t>(g)] - bound_[static_cast<size_t>(g)];
      const double root = low > 0.0 ? std::sqrt(low) * (1.0 - 0x1p-50) : 0.0;
      others = root < others ? root : others;
    }
    lower_[at] = others;
  }
}

// How far each centre moves from centres_ to means_, bounded from above, and
// the largest move of every other centre.
void CIndicatorKMeans::MeasureMoves(int32_t k) {
  MeasureCentreMoves(CPassBounds(t_), centres_.data(), means_.data(), k, t_, move_.data(), moveOther_.data());
}

int32_t CIndicatorKMeans::DenseNearest(int32_t p, int32_t k) const {
  const int32_t t = t_;
  const int32_t* hot = patterns_.Hot(p);
  const int32_t h = patterns_.NumHot(p);
  int32_t best = 0;
  double bestDistance = 0.0;
  for (int32_t g = 0; g < k; ++g) {
    const double* c = centres_.data() + static_cast<size_t>(g) * t;
    double sum = 0.0;
    for (int32_t v = 0, j = 0; v < t; ++v) {
      double x = 0.0;
      if (j < h && hot[j] == v) {
        x = 1.0;
        ++j;
      }
      const double d = x - c[v];
      sum += d * d;
    }
    const double distance = std::sqrt(sum);
    if (g == 0 || bestDistance > distance) {
      best = g;
      bestDistance = distance;
    }
  }
  return best;
}

bool CIndicatorKMeans::UpdateMeans(int32_t k) {
  const int32_t t = t_;
  std::fill(counts_.begin(), counts_.end(), 0);
  std::fill(sizes_.begin(), sizes_.end(), 0);
  const int32_t numPatterns = patterns_.NumPatterns();
  for (int32_t p = 0; p < numPatterns; ++p) {
    const int32_t g = assignment_[static_cast<size_t>(p)];
    const int32_t m = patterns_.Multiplicity(p);
    sizes_[static_cast<size_t>(g)] += m;
    int32_t* row = counts_.data() + static_cast<size_t>(g) * t;
    const int32_t* hot = patterns_.Hot(p);
    for (int32_t i = 0; i < patterns_.NumHot(p); ++i) row[hot[i]] += m;
  }
  bool equal = true;
  for (int32_t g = 0; g < k; ++g) {
    const size_t base = static_cast<size_t>(g) * t;
    const int32_t members = sizes_[static_cast<size_t>(g)];
    // A group without members gets the zero mean.
    const double divisor = static_cast<double>(members);
    for (int32_t v = 0; v < t; ++v) {
      const double mean =
          members >= 1 ? static_cast<double>(counts_[base + static_cast<size_t>(v)]) / divisor
                       : 0.0;
      means_[base + static_cast<size_t>(v)] = mean;
      equal = equal && mean == centres_[base + static_cast<size_t>(v)];
    }
  }
  return equal;
}
