// The SSE2 assignment kernel: two cases per vector, the floor every x86-64
// processor has.
#include <emmintrin.h>

#define KERNEL_WIDTH 2
#define KERNEL_GROUP 4
#define KERNEL_SQRT(v) ((Vec)_mm_sqrt_pd((__m128d)(v)))
#define KERNEL_GATHER(base, at) (Vec{(base)[(at)[0]], (base)[(at)[1]]})
#define KERNEL_MASK_BITS(m) _mm_movemask_pd((__m128d)(m))
#define KERNEL_SEARCH SearchNearestSse2
#define KERNEL_BOUNDS MoveBoundsSse2
#define KERNEL_OWN OwnDistancesSse2
#define KERNEL_ADD_ROWS AddRowsSse2
#include "kmeans/assignment_kernel_body.h"
