#pragma once
// The solution range that every host keeps beside its computation object, and
// the shared rules by which a host reads one solution back (GetGroups).
#include <cstdint>

#include "foundation/basic_exception.h"
#include "model/case_store.h"

class CSolutionRange {
 public:
  // Answered by GetNumGroups: 0 and 0 until SetParameters or an estimation moves it.
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void Set(int32_t min, int32_t max) {
    min_ = min;
    max_ = max;
  }
  bool Contains(int32_t k) const { return k >= min_ && k <= max_; }

 private:
  int32_t min_ = 0;
  int32_t max_ = 0;
};

// One solution as the host reads it.
struct CGroupsResult {
  TVector<double> groupVariables;  // k x V, group-major
  TVector<int32_t> caseNumbers;    // the first N cases, in arrival order
  TVector<int32_t> memberships;    // 0-based group, or -1 for an unassigned case
};

// The answer for a k outside the range or without a held solution:
// "The requested solution does not exist." (E_FAIL).
[[noreturn]] void ThrowSolutionDoesNotExist();

// Builds the result from a solution's means and memberships over the first N
// cases of store (N = NumCasesAtEstimation()).
CGroupsResult MakeGroupsResult(const TVector<CCase>& means, const TVector<int32_t>& memberships,
                               const CCaseStore& store);

// GetGroups for any engine that offers
//   bool HoldsSolution(int32_t k) const;
//   TVector<CCase> SolutionMeans(int32_t k) const;
//   TVector<int32_t> SolutionMemberships(int32_t k) const;  // over the first N cases
//   const CCaseStore& CaseStore() const;
template <typename Engine>
CGroupsResult GetGroups(const CSolutionRange& range, const Engine& engine, int32_t k) {
  if (!range.Contains(k) || !engine.HoldsSolution(k)) ThrowSolutionDoesNotExist();
  return MakeGroupsResult(engine.SolutionMeans(k), engine.SolutionMemberships(k),
                          engine.CaseStore());
}
