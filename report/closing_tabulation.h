#pragma once
// The tabulation that closes every estimation: the cross-tabulations of the
// held solutions, sent as the last report piece, then the window held open
// until the host closes it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/vector.h"
#include "report/progress.h"
#include "report/tabulation.h"

// Sends Tabulation(minGroups, maxGroups, tabulateAll, numCases, ...) at
// fraction 1.0 and then holds the window until the host closes it. Does
// nothing (and gathers no memberships) without a window or after a cancel.
// membershipsOf is a callable const TVector<int32_t>*(int32_t k,
// TVector<int32_t>& scratch): the memberships (0-based groups, -1 = none) of
// the held k-group solution over the numCases cases, either a vector the
// engine keeps or scratch after filling it; nullptr when k holds no solution.
// A vector it answers must stay unchanged until this returns.
// Raises what Tabulation and membershipsOf raise; the window is then not held.
template <class MembershipsOf>
void SendClosingTabulation(CProgress& progress, int32_t minGroups, int32_t maxGroups,
                           bool tabulateAll, int32_t numCases, MembershipsOf&& membershipsOf) {
  if (!progress.HasWindow() || progress.Canceled()) return;
  const int64_t span = static_cast<int64_t>(maxGroups) - minGroups + 1;
  const size_t rows = span > 0 ? static_cast<size_t>(span) : 0;
  std::vector<TVector<int32_t>> scratch(rows);
  std::vector<const TVector<int32_t>*> memberships(rows, nullptr);
  for (size_t r = 0; r < rows; ++r)
    memberships[r] = membershipsOf(static_cast<int32_t>(minGroups + static_cast<int64_t>(r)),
                                   scratch[r]);
  progress.Send(Tabulation(minGroups, maxGroups, tabulateAll, numCases, memberships), 1.0);
  progress.HoldUntilClosed();
}
