#pragma once
// The leading positions of the random case order without sorting all of it.
// The reference order (RandomCaseOrder in starting_points.h) sorts every
// position by descending random key with an exchange sort; the starting
// methods read only its first max(k, sample size) positions. These give
// exactly those positions: the same generator draws, the same positions, the
// same order among equal keys.
#include <cstdint>

#include "foundation/random_generator.h"
#include "foundation/vector.h"

// The first m positions (m clipped to 0..n) that the exchange sort of
// RandomCaseOrder leaves for keys[0..n-1]. Expected O(n) when the m largest
// keys are distinct and the m-th largest is above every other key (a heap
// selection); otherwise the exchange sort's outer loop runs for the m leading
// positions only, O(n * m).
TVector<int32_t> LeadingOrderFromKeys(const TVector<int32_t>& keys, int32_t m);

// Draws one key per position 0..n-1 in order (exactly n draws, as
// RandomCaseOrder) and answers the first min(m, n) positions of the order.
TVector<int32_t> RandomCaseOrderLeading(int32_t n, int32_t m, CMTRandomGenerator& generator);
