#pragma once
// The choice of the best replication for one number of groups from the
// replications' average agreement with the others.
#include <cstddef>
#include <cstdint>
#include <vector>

// Scores R replications by their average agreement with the others. Each
// scores[r] holds its jitter on entry (one small random draw per replication,
// so that equal agreements do not tie); agreement(j, l) is asked once for
// every pair j < l, in the order (0,1), (0,2), ..., (0,R-1), (1,2), ..., and
// added to scores[j] and then to scores[l]; every score is finally divided by
// R - 1. This order of additions is part of the result: the fast paths keep it.
// REQUIRES: R >= 2.
template <class Agreement>
void ScoreByAgreement(double* scores, int32_t R, Agreement&& agreement) {
  for (int32_t j = 0; j + 1 < R; ++j)
    for (int32_t l = j + 1; l < R; ++l) {
      const double a = agreement(j, l);
      scores[j] += a;
      scores[l] += a;
    }
  for (int32_t r = 0; r < R; ++r) scores[r] /= R - 1;
}

// The number of the pair (j, l), j < l, of R replications in that order of
// pairs (0,1), (0,2), ..., (0,R-1), (1,2), ...
inline int64_t PairIndex(int32_t j, int32_t l, int32_t R) {
  return int64_t{j} * R - int64_t{j} * (j + 1) / 2 + (l - j - 1);
}

// Returns the index of the replication with the highest score among those that
// qualify (reach the minimum group size); when none qualifies, the highest
// among all of them, and *noneQualified is set. Only a strictly higher score
// replaces the current best, so ties go to the lower index. When no score
// compares (every score a NaN or below -2147483648, as with one group, where
// agreement has no finite value), the first qualifying replication is chosen,
// else replication 0. REQUIRES: scores and qualifies of equal, non-zero size.
int32_t ChooseBestReplication(const std::vector<double>& scores, const std::vector<bool>& qualifies,
                              bool* noneQualified);
