#pragma once
// SolutionAgreement over plain membership arrays with caller-held scratch, so
// that ranking many pairs of replications allocates nothing per pair. Same
// cross-tabulation, same column-swap sweeps, same arithmetic, same bits.
#include <cstdint>

// The agreement of a and b (n entries each, every entry -1 or in 0..k-1), a
// giving the rows. table holds (k + 1) * (k + 1) entries of scratch.
double MembershipAgreement(int32_t k, const int32_t* a, const int32_t* b, int32_t n,
                           int32_t* table);
