// The SSE2 assignment kernel: two cases per vector, the floor every x86-64
// processor has.
#include <emmintrin.h>

#define KERNEL_WIDTH 2
#define KERNEL_GROUP 4
#define KERNEL_SQRT(v) ((Vec)_mm_sqrt_pd((__m128d)(v)))
#define KERNEL_GATHER(base, at) (Vec{(base)[(at)[0]], (base)[(at)[1]]})
// Bit 0 comes from the first lane, so a mask set only in the second gives 2.
#define KERNEL_MASK_BITS(m) _mm_movemask_pd((__m128d)(m))
// Reads just 8 bytes, two floats, so an array's last pair loads without touching memory past it.
#define KERNEL_LOAD_KEPT(p) ((Vec)_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)(p)))))
// Narrowing rounds to nearest by default, so a kept value can land slightly above or below its
// double.
#define KERNEL_STORE_KEPT(p, v) _mm_storel_epi64((__m128i*)(p), _mm_castps_si128(_mm_cvtpd_ps((__m128d)(v))))
// If either operand is NaN the result is b, so argument order matters.
#define KERNEL_MIN(a, b) ((Vec)_mm_min_pd((__m128d)(a), (__m128d)(b)))
#define KERNEL_MAX(a, b) ((Vec)_mm_max_pd((__m128d)(a), (__m128d)(b)))
#define KERNEL_SEARCH SearchNearestSse2
#define KERNEL_BOUNDS MoveBoundsSse2
#define KERNEL_KEEP KeepBoundsSse2
#define KERNEL_OWN OwnDistancesSse2
#define KERNEL_ADD_ROWS AddRowsSse2
#include "kmeans/assignment_kernel_body.h"
