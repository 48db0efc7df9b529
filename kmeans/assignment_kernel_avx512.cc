// The AVX-512 assignment kernel: eight doubles per vector, eight cases in
// flight. This file alone is compiled for AVX-512F; multiplies and adds stay
// separate (-ffp-contract=off). It is called only after the processor and
// the system were found to support it.
#define KERNEL_WIDTH 8
#define KERNEL_CASES 8
#define KERNEL_CHUNK 2
#define KERNEL_ENTRY AssignNearestAvx512
#include "kmeans/assignment_kernel_body.h"
