#pragma once
// CSolutionTable: the solutions an estimation keeps, at most one for each
// number of groups from a first number up to a last. A row holds a solution
// once one with that number of groups has been stored in it; that is the one
// "held" rule the engines and the hosts read (HoldsSolution, GetGroups).
#include <cstdint>

#include "foundation/matrix.h"
#include "model/replication.h"

class CSolutionTable {
 public:
  // Drops every solution and makes one empty row for each number of groups
  // from first to last (none when last < first). More than 2147483647 rows,
  // or rows that cannot be allocated, raise the matrices' allocation failure
  // (kOutOfMemoryMessage), and the table stays empty.
  void Reset(int32_t first, int32_t last);

  // Drops every solution and every row.
  void Clear() { rows_.Resize(0, 1); }

  // The number of groups of the first row, and the number of rows.
  int32_t First() const { return first_; }
  int32_t Rows() const { return rows_.Rows(); }

  // Whether a solution with k groups is held.
  bool Holds(int32_t k) const;

  // The row for k groups, to store a solution in. REQUIRES: First() <= k <
  // First() + Rows().
  CReplication& Row(int32_t k) { return rows_(k - first_, 0); }
  // The solution held for k groups. REQUIRES: Holds(k).
  const CReplication& Solution(int32_t k) const { return rows_(k - first_, 0); }

 private:
  int32_t first_ = 0;
  TMatrix<CReplication> rows_;  // one column
};
