/*
 * Derives everything about a solution from its means and threshold. AssignCases does the
 * nearest-mean work, and Memberships runs it over the whole matrix to feed the group sizes and the
 * agreement. Nothing is cached, so each such query measures all distances again. Agreement goes
 * through a cross-tabulation whose columns are swapped until the diagonal stops growing.
 */
#include "model/replication.h"

#include "foundation/matrix.h"
#include "model/cross_tabulation.h"
#include "model/euclidean_distance.h"
#include "model/group_sizes.h"

void CReplication::SetSolution(int32_t numGroups, int32_t replicationIndex,
                               const TVector<CCase>& means, double threshold) {
  // Assignment scans means_, whereas size counts and ReorderGroups run to numGroups_, so the two
  // counts must agree.
  numGroups_ = numGroups;
  replicationIndex_ = replicationIndex;
  means_ = means;
  threshold_ = threshold;
}

TVector<int32_t> CReplication::Memberships(const CCaseMatrix& cases) const {
  TVector<int32_t> result(cases.NumCases());
  AssignCases(cases, 0, cases.NumCases(), result.Data());
  return result;
}

void CReplication::AssignCases(const CCaseMatrix& cases, int32_t first, int32_t last, int32_t* out) const {
  const int32_t nvars = cases.NumVariables();
  // The scratch is local to the call, so ranges filled at the same time do not share it.
  TVector<double> distances(means_.Size());
  for (int32_t i = first; i < last; ++i) {
    const double* row = cases.Row(i);
    for (int32_t g = 0; g < means_.Size(); ++g)
      distances[g] = EuclideanDistance(row, means_[g].Variables().Data(), nvars);
    const double d = distances.MinValue();
    // The threshold is on the squared scale: at distance 3 a threshold of 9 leaves the case out,
    // since 9 > 9 is false.
    out[i] = threshold_ > d * d ? distances.MinIndex() : -1;
  }
}

TVector<int32_t> CReplication::GroupSizes(const CCaseMatrix& cases) const {
  return CountGroupSizes(Memberships(cases), numGroups_);
}

int32_t CReplication::SmallestGroupSize(const CCaseMatrix& cases) const {
  const TVector<int32_t> memberships = Memberships(cases);
  TVector<int32_t> sizes(numGroups_);
  // The leading :: is needed because the member of the same name hides the free function.
  return ::SmallestGroupSize(numGroups_, memberships.Data(), memberships.Size(), sizes.Data());
}

double CReplication::Reproducibility(const CReplication& other, const CCaseMatrix& cases) const {
  if (numGroups_ != other.numGroups_)
    throw CBasicException(
        L"Cannot calculate reproducibility for solutions with differing numbers of groups.", E_FAIL);
  return SolutionAgreement(numGroups_, Memberships(cases), other.Memberships(cases));
}

void CReplication::ReorderGroups(const TVector<int32_t>& p) {
  // Means are overwritten in place, so the sources must come from a copy. With p = {0, 2, 1}, new
  // mean 0 is old mean 1.
  const TVector<CCase> old = means_;
  for (int32_t g = 0; g < numGroups_; ++g) means_[g] = old[p[g + 1] - 1];
}

double SolutionAgreement(int32_t k, const TVector<int32_t>& a, const TVector<int32_t>& b) {
  const int32_t n = k + 1;
  TMatrix<int32_t> m;
  m.Resize(n, n);
  const int32_t numCases = a.Size();
  FillCrossTabulation(a.Data(), b.Data(), numCases, n, n, m.Data());
  return CrossTabulationAgreement(k, m, numCases);
}

double CrossTabulationAgreement(int32_t k, TMatrix<int32_t>& m, int32_t numCases) {
  return CrossTabulationAgreement(k, m.Data(), numCases);
}

double CrossTabulationAgreement(int32_t k, int32_t* table, int32_t numCases) {
  const int32_t n = k + 1;
  auto m = [&](int32_t r, int32_t c) -> int32_t& { return table[r * n + c]; };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t i = 0; i < k; ++i) {
      for (int32_t j = i + 1; j <= k; ++j) {
        // Swaps need a strict gain, so the integer diagonal sum rises each time and the sweeps
        // must end; swapping on equality could loop forever.
        if (m(i, i) + m(j, j) < m(i, j) + m(j, i)) {
          // Whole columns move, so rows keep standing for the first solution's groups. If cells
          // (1,1), (1,2), (2,1), (2,2) hold 1, 4, 5, 0, the swap lifts the diagonal from 1 to 9.
          for (int32_t r = 0; r < n; ++r) {
            const int32_t t = m(r, i);
            m(r, i) = m(r, j);
            m(r, j) = t;
          }
          swapped = true;
        }
      }
    }
  }
  int32_t matched = 0;
  for (int32_t g = 0; g < n; ++g) matched += m(g, g);
  // With 9 of 10 cases matched and k = 2 this gives (0.9 * 2 - 1) / 1 = 0.8; a match rate of 1 / k
  // gives 0.
  return ((static_cast<double>(matched) / numCases) * k - 1) / (k - 1);
}
