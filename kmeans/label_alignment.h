#pragma once
// Relabelling of a k-group solution after the (k-1)-group solution, so that
// group numbers stay comparable from one number of groups to the next.
#include <cstdint>

#include "foundation/matrix.h"
#include "foundation/vector.h"

// crossTab is k x (k + 1): cell (p + 1, c + 1) counts the cases in group p of
// the (k-1)-group solution and group c of the k-group one; row and column 0
// hold outliers. For row i = 1 .. k-1 in turn, the column j >= i with the
// largest count (the first on ties) is swapped into column i. Returns the
// permutation of the k + 1 columns (entry 0 stays 0), in the form that
// CReplication::ReorderGroups takes. crossTab ends with its columns swapped.
TVector<int32_t> AlignGroupLabels(TMatrix<int32_t>& crossTab);

// The cross-tabulation above from the two membership vectors (entries -1 or a
// group index), for k groups in current.
TMatrix<int32_t> AlignmentCrossTab(int32_t k, const TVector<int32_t>& previous,
                                   const TVector<int32_t>& current);
