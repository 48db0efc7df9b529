// The AVX-512 squared-sums kernel: eight doubles per vector. This file alone
// is compiled for AVX-512F (-ffp-contract=off keeps every multiply and add
// separate); it is called only where the processor supports it.
#include "hierarchical/squared_sums.h"
#define KERNEL_WIDTH 8
#define KERNEL_ENTRY SquaredSumsAvx512
#define KEYS_ENTRY WardKeysAvx512
#define ROOTS_ENTRY DistancesToPointAvx512
#define NEAREST_ENTRY NearestKeyAvx512
#define ROWS_ENTRY NearestKeysOfRowsAvx512
#define LIMITS_ENTRY KeysWithinLimitsAvx512
#define LEAST_ENTRY FirstLeastAvx512
#define LEAST_OFFSET_ENTRY FirstLeastOffsetAvx512
#include "hierarchical/squared_sums_body.h"
