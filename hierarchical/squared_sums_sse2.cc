// The SSE2 squared-sums kernel: two doubles per vector, the floor of every
// x86-64 processor.
#include "hierarchical/squared_sums.h"
#define KERNEL_WIDTH 2
#define KERNEL_ENTRY SquaredSumsSse2
#define KEYS_ENTRY WardKeysSse2
#define ROOTS_ENTRY DistancesToPointSse2
#define NEAREST_ENTRY NearestKeySse2
#define ROWS_ENTRY NearestKeysOfRowsSse2
#define LIMITS_ENTRY KeysWithinLimitsSse2
#define LEAST_ENTRY FirstLeastSse2
#define LEAST_OFFSET_ENTRY FirstLeastOffsetSse2
#include "hierarchical/squared_sums_body.h"
