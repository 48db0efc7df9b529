// The AVX2 assignment kernel: four cases per vector. This file alone is
// compiled for AVX2 (without FMA); it is called only after the processor and
// the system were found to support it.
#include <immintrin.h>

#define KERNEL_WIDTH 4
#define KERNEL_GROUP 4
#define KERNEL_SQRT(v) ((Vec)_mm256_sqrt_pd((__m256d)(v)))
#define KERNEL_GATHER(base, at) ((Vec)_mm256_i64gather_pd((base), (__m256i)(at), 8))
#define KERNEL_MASK_BITS(m) _mm256_movemask_pd((__m256d)(m))
#define KERNEL_LOAD_KEPT(p) ((Vec)_mm256_cvtps_pd(_mm_loadu_ps(p)))
#define KERNEL_STORE_KEPT(p, v) _mm_storeu_ps((p), _mm256_cvtpd_ps((__m256d)(v)))
#define KERNEL_MIN(a, b) ((Vec)_mm256_min_pd((__m256d)(a), (__m256d)(b)))
#define KERNEL_MAX(a, b) ((Vec)_mm256_max_pd((__m256d)(a), (__m256d)(b)))
#define KERNEL_SEARCH SearchNearestAvx2
#define KERNEL_BOUNDS MoveBoundsAvx2
#define KERNEL_KEEP KeepBoundsAvx2
#define KERNEL_OWN OwnDistancesAvx2
#define KERNEL_ADD_ROWS AddRowsAvx2
#include "kmeans/assignment_kernel_body.h"
