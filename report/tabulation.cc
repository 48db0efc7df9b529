/*
 * Counts how the cases of one solution spread over the groups of another and prints the counts as
 * text tables. Tabulation checks every stored membership vector first, then walks the pairs of
 * solutions and has AppendTable add one table per pair to the same string. The check must come
 * first, because AppendTable turns memberships into matrix indices without testing them.
 */
#include "report/tabulation.h"

#include "foundation/basic_exception.h"

namespace {

// One table of the i-group solution a against the j-group solution b. The
// count matrix has i + 2 rows and j + 2 columns: row and column 0 collect the
// cases without membership, row i + 1 the column totals, column j + 1 the row
// totals.
void AppendTable(std::wstring& out, int32_t i, int32_t j, int32_t numCases, const TVector<int32_t>& a,
                 const TVector<int32_t>& b, TVector<int32_t>& counts) {
  const int32_t cols = j + 2;
  // The one matrix serves every pair in turn, so the counts of the pair before must be cleared.
  counts.Resize((i + 2) * cols);
  counts.Fill(0);
  for (int32_t c = 0; c < numCases; ++c) {
    // Adding 1 sends membership -1 to index 0 and group g to g + 1. With i = 2 and j = 3 there are
    // 5 columns; a case in group 1 of a and in no group of b has row 2 and column 0, and raises
    // counts[10], its row total counts[14] and its column total counts[15].
    const int32_t row = a[c] + 1;
    const int32_t col = b[c] + 1;
    ++counts[row * cols + col];
    ++counts[row * cols + j + 1];
    ++counts[(i + 1) * cols + col];
  }

  out += FormatText(L"\n\nTabulation of %d group vs. %d group solutions", i, j);
  out += L"\n\n       ";
  for (int32_t c = 0; c <= j; ++c) out += FormatText(L"  %2d  ", c);
  out += L" Total\n     ";
  for (int32_t c = 0; c <= j; ++c) out += L"  ----";
  out += L"    ----";
  for (int32_t r = 0; r <= i; ++r) {
    out += FormatText(L"\n %2d |", r);
    for (int32_t c = 0; c <= j; ++c) out += FormatText(L"%6d", counts[r * cols + c]);
    out += FormatText(L" |%6d", counts[r * cols + j + 1]);
  }
  out += L"\n     ";
  for (int32_t c = 0; c <= j; ++c) out += L"  ----";
  out += L"    ----\nTotal";
  for (int32_t c = 0; c <= j; ++c) out += FormatText(L"%6d", counts[(i + 1) * cols + c]);
  // Each case lands in exactly one cell, so the grand total is numCases; the matrix's own corner
  // cell is never filled.
  out += FormatText(L" |%6d", numCases);
}

void CheckMemberships(int32_t groups, int32_t numCases, const TVector<int32_t>& m) {
  if (m.Size() != numCases)
    throw CBasicException(
        FormatText(L"Cannot tabulate the %d-group solution: %d memberships are given for %d cases.", groups,
                   m.Size(), numCases),
        E_FAIL);
  for (int32_t c = 0; c < numCases; ++c)
    if (m[c] < -1 || m[c] >= groups)
      throw CBasicException(
          FormatText(L"Cannot tabulate the %d-group solution: case %d has membership %d.", groups, c + 1, m[c]),
          E_FAIL);
}

}  // namespace

std::wstring Tabulation(int32_t minGroups, int32_t maxGroups, bool tabulateAll, int32_t numCases,
                        const std::vector<const TVector<int32_t>*>& memberships) {
  std::wstring out;
  if (minGroups >= maxGroups) return out;
  const int64_t count = static_cast<int64_t>(maxGroups) - minGroups + 1;
  // Solutions that were not stored still need their nullptr entry, since the position in the list
  // alone tells the number of groups.
  if (static_cast<int64_t>(memberships.size()) != count)
    throw CBasicException(
        FormatText(L"Cannot tabulate groups %d to %d: %d membership lists are given.", minGroups, maxGroups,
                   static_cast<int>(memberships.size())),
        E_FAIL);
  // The counters run in 64 bits so that a range ending at the largest int32_t
  // value ends the loops instead of wrapping.
  for (int64_t g = minGroups; g <= maxGroups; ++g) {
    const TVector<int32_t>* m = memberships[static_cast<size_t>(g - minGroups)];
    if (m != nullptr) CheckMemberships(static_cast<int32_t>(g), numCases, *m);
  }

  TVector<int32_t> counts;
  for (int64_t i = minGroups; i < maxGroups; ++i) {
    const TVector<int32_t>* a = memberships[static_cast<size_t>(i - minGroups)];
    if (a == nullptr) continue;
    // For the range 2 to 4, tabulateAll gives 2-3, 2-4 and 3-4, otherwise 2-3 and 3-4. As i stays
    // below maxGroups, i + 1 is still inside the list.
    const int64_t lastJ = tabulateAll ? maxGroups : i + 1;
    for (int64_t j = i + 1; j <= lastJ; ++j) {
      const TVector<int32_t>* b = memberships[static_cast<size_t>(j - minGroups)];
      if (b == nullptr) continue;
      AppendTable(out, static_cast<int32_t>(i), static_cast<int32_t>(j), numCases, *a, *b, counts);
    }
  }
  return out;
}
