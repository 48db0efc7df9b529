#pragma once
// The choice of the best replication for one number of groups from the
// replications' average agreement with the others.
#include <cstddef>
#include <cstdint>
#include <vector>

// Returns the index of the replication with the highest score among those that
// qualify (reach the minimum group size); when none qualifies, the highest
// among all of them, and *noneQualified is set. Only a strictly higher score
// replaces the current best, so ties go to the lower index. When no score
// compares (every score a NaN or below -2147483648, as with one group, where
// agreement has no finite value), the first qualifying replication is chosen,
// else replication 0. REQUIRES: scores and qualifies of equal, non-zero size.
int32_t ChooseBestReplication(const std::vector<double>& scores, const std::vector<bool>& qualifies,
                              bool* noneQualified);
