// The AVX2 assignment kernel: four doubles per vector. This file alone is
// compiled for AVX2 (without FMA); it is called only after the processor and
// the system were found to support it.
#define KERNEL_WIDTH 4
#define KERNEL_CASES 4
#define KERNEL_CHUNK 4
#define KERNEL_ENTRY AssignNearestAvx2
#include "kmeans/assignment_kernel_body.h"
