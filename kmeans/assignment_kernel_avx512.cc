// The AVX-512 assignment kernel: eight cases per vector, eight centres' sums
// in flight. This file alone is compiled for AVX-512F; multiplies and adds
// stay separate (-ffp-contract=off). It is called only after the processor
// and the system were found to support it.
#include <immintrin.h>

#define KERNEL_WIDTH 8
#define KERNEL_GROUP 8
#define KERNEL_SQRT(v) ((Vec)_mm512_mask_sqrt_pd((__m512d)(v), 0xFF, (__m512d)(v)))
#define KERNEL_GATHER(base, at) ((Vec)_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, (__m512i)(at), (base), 8))
#define KERNEL_MASK_BITS(m) _mm512_cmpneq_epi64_mask((__m512i)(m), _mm512_setzero_si512())
// Zero-masked forms: GCC 12 warns of the unmasked ones' undefined source.
#define KERNEL_LOAD_KEPT(p) ((Vec)_mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(p)))
#define KERNEL_STORE_KEPT(p, v) _mm256_storeu_ps((p), _mm512_maskz_cvtpd_ps(0xFF, (__m512d)(v)))
#define KERNEL_MIN(a, b) ((Vec)_mm512_mask_min_pd((__m512d)(a), 0xFF, (__m512d)(a), (__m512d)(b)))
#define KERNEL_MAX(a, b) ((Vec)_mm512_mask_max_pd((__m512d)(a), 0xFF, (__m512d)(a), (__m512d)(b)))
#define KERNEL_SEARCH SearchNearestAvx512
#define KERNEL_BOUNDS MoveBoundsAvx512
#define KERNEL_KEEP KeepBoundsAvx512
#define KERNEL_OWN OwnDistancesAvx512
#define KERNEL_ADD_ROWS AddRowsAvx512
#include "kmeans/assignment_kernel_body.h"
