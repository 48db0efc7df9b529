/*
 * Maps a number of groups to a row by its offset from first_, and tells filled rows from empty
 * ones by the group count stored in them.
 */
#include "model/solution_table.h"

#include "foundation/basic_exception.h"

void CSolutionTable::Reset(int32_t first, int32_t last) {
  Clear();
  first_ = first;
  const int64_t rows = last >= first ? static_cast<int64_t>(last) - first + 1 : 0;
  if (rows > INT32_MAX) throw CBasicException(kOutOfMemoryMessage, E_OUTOFMEMORY);
  rows_.Resize(static_cast<int32_t>(rows), 1);
  // A default replication has group count -1, so Holds finds no solution for any k from 0 up.
  rows_.Fill(CReplication());
}

bool CSolutionTable::Holds(int32_t k) const {
  const int64_t row = static_cast<int64_t>(k) - first_;
  if (row < 0 || row >= rows_.Rows()) return false;
  return rows_(static_cast<int32_t>(row), 0).GetGroupCount() == k;
}
