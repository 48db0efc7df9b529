#pragma once
// The leading positions of the random case order of the starting points,
// without sorting every case: only the positions a start reads are needed.
#include <cstdint>

#include "foundation/random_generator.h"
#include "foundation/vector.h"

// The first min(length, n) entries of the exchange sort by descending key that
// RandomCaseOrder performs (for a from 0 on, every later position b whose key
// is larger than position a's is swapped with a), given the n keys in case
// order. Ties fall as they fall in that sort. Costs about n plus the square of
// the number of keys at or above the length-th largest.
// REQUIRES: keys holds n entries; length >= 0.
TVector<int32_t> ExchangeSortPrefix(const int32_t* keys, int32_t n, int32_t length);

// The first min(length, n) entries of RandomCaseOrder(n, generator), with the
// same n draws.
TVector<int32_t> RandomCaseOrderPrefix(int32_t n, int32_t length, CMTRandomGenerator& generator);
