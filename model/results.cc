/*
 * Flattens a solution's means and pairs its memberships with case numbers, giving the host plain
 * arrays.
 */
#include "model/results.h"

void ThrowSolutionDoesNotExist() {
  throw CBasicException(L"The requested solution does not exist.", E_FAIL);
}

CGroupsResult MakeGroupsResult(const TVector<CCase>& means, const TVector<int32_t>& memberships,
                               const CCaseStore& store) {
  CGroupsResult result;
  const int32_t k = means.Size();
  // The first mean sets the width for all of them; without means the block is empty. With v = 3,
  // group 1's variable 2 lands at index 5.
  const int32_t v = k > 0 ? means[0].NumVariables() : 0;
  result.groupVariables.Resize(k * v);
  for (int32_t g = 0; g < k; ++g)
    for (int32_t j = 0; j < v; ++j) result.groupVariables[g * v + j] = means[g].Variables()[j];
  // memberships must have an entry for each of these n cases.
  const int32_t n = store.NumCasesAtEstimation();
  result.caseNumbers.Resize(n);
  result.memberships.Resize(n);
  for (int32_t i = 0; i < n; ++i) {
    result.caseNumbers[i] = store.CaseNumber(i);
    result.memberships[i] = memberships[i];
  }
  return result;
}
