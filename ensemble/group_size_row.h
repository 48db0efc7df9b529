#pragma once
// The group size rows of the ensemble report: sizes sorted from largest to
// smallest, each right-aligned in a width fixed by the number of cases.
#include <cstdint>
#include <string>

#include "foundation/vector.h"
#include "model/group_sizes.h"

// The number of decimal digits of numCases; 1 when there are no cases, the
// width of the only size such a row can show (0).
int32_t GroupSizeWidth(int32_t numCases);

// " %*d" for every size, largest first.
std::wstring GroupSizeRow(const TVector<int32_t>& sizes, int32_t width);
