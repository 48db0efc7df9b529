// The SSE2 assignment kernel: two doubles per vector, the floor every x86-64
// processor has.
#define KERNEL_WIDTH 2
#define KERNEL_CASES 4
#define KERNEL_CHUNK 4
#define KERNEL_ENTRY AssignNearestSse2
#include "kmeans/assignment_kernel_body.h"
