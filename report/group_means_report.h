#pragma once
// The group means and F ratios section of a solution, shared by all engines.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"
#include "model/case_matrix.h"

// The section for a solution of G = means.Size() groups over the cases of
// the matrix, each mean holding V values (V from the first mean, else the
// matrix's number of variables): the group means with
// one F ratio per variable and an overall ratio, the group sizes, the same
// table as deviations from the grand means, and with showSortedDeviations,
// per group, the variables sorted by deviation with the groups lying further
// out in the same direction. Sums run over the cases whose membership is a
// group (-1 = none), in case order; sizes are printed and weight the grand
// means as given. When the sizes add up to 0 every group weighs the same in
// the grand means.
// Raises CBasicException (E_FAIL) when fewer labels than variables are given,
// when memberships or sizes do not match the cases or the groups, or when a
// membership is neither -1 nor a group index.
std::wstring GroupMeansReport(const std::vector<std::wstring>& labels, const TVector<CCase>& means,
                              const CCaseMatrix& cases, const TVector<int32_t>& memberships,
                              const TVector<int32_t>& sizes, bool showSortedDeviations);
