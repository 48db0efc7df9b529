#pragma once
// CReplication: one clustering solution stored as k group means plus a
// squared-distance outlier threshold. Memberships, group sizes and agreement
// are derived on demand by nearest-mean assignment (ties to the lowest group;
// a case is a member only when threshold > d * d strictly).
#include <cfloat>
#include <cstdint>

#include "foundation/matrix.h"
#include "model/case.h"
#include "model/case_matrix.h"

class CReplication {
 public:
  CReplication() = default;
  CReplication(const CReplication&) = default;
  CReplication& operator=(const CReplication&) = default;
  virtual ~CReplication() = default;

  void SetSolution(int32_t numGroups, int32_t replicationIndex, const TVector<CCase>& means,
                   double threshold);

  TVector<CCase> GetMeans() const { return means_; }
  const TVector<CCase>& Means() const { return means_; }
  int32_t GetGroupCount() const { return numGroups_; }
  double GetThreshold() const { return threshold_; }

  // One entry per case of the matrix: the 0-based nearest group, or -1 for an
  // outlier. REQUIRES: every mean holds cases.NumVariables() values.
  TVector<int32_t> Memberships(const CCaseMatrix& cases) const;
  // The same for the cases first..last-1 only, into out[first..last-1]; each
  // case is assigned alone, so ranges may be filled in any order or at once.
  // REQUIRES: 0 <= first <= last <= cases.NumCases().
  void AssignCases(const CCaseMatrix& cases, int32_t first, int32_t last, int32_t* out) const;
  // Member counts per group; outliers are not counted.
  TVector<int32_t> GroupSizes(const CCaseMatrix& cases) const;
  int32_t SmallestGroupSize(const CCaseMatrix& cases) const;

  // SolutionAgreement of this replication's memberships (the rows) against
  // other's. Differing numbers of groups raise
  // "Cannot calculate reproducibility for solutions with differing numbers of groups."
  double Reproducibility(const CReplication& other, const CCaseMatrix& cases) const;

  // New mean g becomes old mean p[g + 1] - 1; p[0] (the outlier column) is
  // ignored. REQUIRES: p holds k + 1 entries forming a permutation.
  void ReorderGroups(const TVector<int32_t>& p);

 private:
  int32_t numGroups_ = -1;
  int32_t replicationIndex_ = -1;
  TVector<CCase> means_;
  double threshold_ = DBL_MAX;
};

// Chance-corrected agreement of two membership vectors of equal length, after
// matching B's groups to A's by pairwise column swaps of their cross-tabulation
// (the outlier index takes part like a group): ((matched / N) * k - 1) / (k - 1).
// For k = 1 the result is NaN when every case matches, minus infinity otherwise.
// REQUIRES: every entry is -1 or in 0..k-1.
double SolutionAgreement(int32_t k, const TVector<int32_t>& a, const TVector<int32_t>& b);

// The same agreement from the cross-tabulation itself: m is (k + 1) x (k + 1),
// m(r + 1, c + 1) counting the cases in group r of A and group c of B (index 0
// for -1), over numCases cases. m ends with its columns swapped.
double CrossTabulationAgreement(int32_t k, TMatrix<int32_t>& m, int32_t numCases);
// The same on a raw row-major (k + 1) x (k + 1) table, for callers that keep
// their own scratch: the one copy of the swap sweeps and the formula.
double CrossTabulationAgreement(int32_t k, int32_t* table, int32_t numCases);
