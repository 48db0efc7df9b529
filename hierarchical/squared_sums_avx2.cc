// The AVX2 squared-sums kernel: four doubles per vector. This file alone is
// compiled for AVX2 (without FMA); it is called only where the processor
// supports it.
#include "hierarchical/squared_sums.h"
#define KERNEL_WIDTH 4
#define KERNEL_ENTRY SquaredSumsAvx2
#define KEYS_ENTRY WardKeysAvx2
#define ROOTS_ENTRY DistancesToPointAvx2
#define NEAREST_ENTRY NearestKeyAvx2
#define ROWS_ENTRY NearestKeysOfRowsAvx2
#define LIMITS_ENTRY KeysWithinLimitsAvx2
#define LEAST_ENTRY FirstLeastAvx2
#define LEAST_OFFSET_ENTRY FirstLeastOffsetAvx2
#include "hierarchical/squared_sums_body.h"
