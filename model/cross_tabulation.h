#pragma once
// The one cross-tabulation of two membership vectors, as agreement and label
// alignment read it: entries are a group index or -1 (a case left
// unassigned), and cell (a + 1, b + 1) counts the cases in group a of the
// first and group b of the second, so that row and column 0 collect the
// unassigned cases.
#include <cstdint>

// Fills table, rows x cols row-major, with the counts of the n cases (each
// weighing weights[i] when weights is given, else 1), after setting every
// cell to 0. REQUIRES: -1 <= first[i] < rows - 1 and -1 <= second[i] < cols - 1.
void FillCrossTabulation(const int32_t* first, const int32_t* second, int32_t n, int32_t rows,
                         int32_t cols, int32_t* table, const int32_t* weights = nullptr);
