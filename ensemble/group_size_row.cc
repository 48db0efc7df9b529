/*
 * Sorts a copy of the group sizes and prints them as padded columns, so rows given the same width
 * line up.
 */
#include "ensemble/group_size_row.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/basic_exception.h"

int32_t GroupSizeWidth(int32_t numCases) {
  int32_t width = 1;
  // Each division by 10 adds a digit: 250 becomes 25, then 2, giving width 3.
  for (int32_t n = numCases; n >= 10; n /= 10) ++width;
  return width;
}

std::wstring GroupSizeRow(const TVector<int32_t>& sizes, int32_t width) {
  std::vector<int32_t> sorted(sizes.Data(), sizes.Data() + sizes.Size());
  std::stable_sort(sorted.begin(), sorted.end(), std::greater<int32_t>());
  std::wstring row;
  for (int32_t size : sorted) row += FormatText(L" %*d", width, size);
  return row;
}
