/*
 * Runs each k-means kernel call on the widest instruction set the processor supports, or on a
 * narrower one forced for the whole process. A dispatcher asks ActiveAssignmentKernel on every
 * call, which combines the stored choice with processor checks made once, and then passes its
 * arguments unchanged to the matching build. AssignNearest goes through SearchNearest, taking its
 * centres from CKernelCentres, which holds them as one flat array.
 */
#include "kmeans/assignment_kernel.h"

#include <atomic>

// These declarations must match the kernel body's definitions by hand. A parameter type changed on
// one side only gives a different mangled name, and so an unresolved symbol at link time.
#define KERNEL_DECLARE(suffix)                                                                 \
  void SearchNearest##suffix(const double* data, int32_t nvars, const int32_t* cases,          \
                             int32_t first, int32_t count, const double* centres, int32_t k,   \
                             int32_t* nearest, double* distance, double* other,                \
                             const double* blocked);                                           \
  int32_t MoveBounds##suffix(int32_t count, const int32_t* group, float* upper,                \
                             float* lower, const double* move, const double* moveOther,        \
                             const double* separation, int32_t k, const double* factors,       \
                             int32_t* doubtful);                                               \
  void KeepBounds##suffix(int32_t count, const double* distance, const double* other,           \
                          const double* factors, float* upper, float* lower);                  \
  void OwnDistances##suffix(const double* data, int32_t nvars, const int32_t* cases,           \
                            int32_t count, const int32_t* own, const double* centres,          \
                            double* distance);                                                 \
  void AddRows##suffix(const double* data, int32_t nvars, const int32_t* cases, int32_t first, \
                       int32_t count, const int32_t* target, double* sums, int32_t stride,     \
                       int32_t* counts);
KERNEL_DECLARE(Sse2)
KERNEL_DECLARE(Avx2)
KERNEL_DECLARE(Avx512)
#undef KERNEL_DECLARE

namespace {

// Each dispatch reads this anew, so a change between two calls of one pass would switch kernels
// midway.
std::atomic<EAssignmentKernel> chosenKernel{EAssignmentKernel::kAuto};

bool Avx2Supported() {
  // A function-local static is initialised once, even with concurrent first callers; later calls
  // only read the result.
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}

bool Avx512Supported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    // Only the AVX-512 foundation set is tested, so the AVX-512 kernel must not use instructions
    // from other extensions such as DQ or VL.
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return supported;
}

}  // namespace

// Refills the flat copy; the resize may reallocate, so a pointer taken earlier from Data() must be
// fetched again.
void CKernelCentres::Set(const TVector<CCase>& centres, int32_t nvars) {
  k_ = centres.Size();
  nvars_ = nvars;
  values_.resize(static_cast<size_t>(k_) * static_cast<size_t>(nvars));
  for (int32_t g = 0; g < k_; ++g) {
    const double* c = centres[g].Variables().Data();
    // The cast makes the index arithmetic 64-bit on x86-64. With nvars = 3, value 1 of centre 2
    // lands at 2 * 3 + 1 = 7.
    for (int32_t v = 0; v < nvars; ++v) values_[static_cast<size_t>(g) * nvars + v] = c[v];
  }
}

void SetAssignmentKernel(EAssignmentKernel kernel) { chosenKernel.store(kernel); }

// Never returns kAuto. A forced kAvx512 on a processor with only AVX2 fails the second test and
// ends at the last line as kAvx2.
EAssignmentKernel ActiveAssignmentKernel() {
  const EAssignmentKernel wanted = chosenKernel.load();
  if (wanted == EAssignmentKernel::kSse2) return EAssignmentKernel::kSse2;
  // A forced kAvx2 must skip this test, or it would be widened to AVX-512.
  if ((wanted == EAssignmentKernel::kAuto || wanted == EAssignmentKernel::kAvx512) &&
      Avx512Supported())
    return EAssignmentKernel::kAvx512;
  return Avx2Supported() ? EAssignmentKernel::kAvx2 : EAssignmentKernel::kSse2;
}

void SearchNearest(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                   int32_t count, const double* centres, int32_t k, int32_t* nearest,
                   double* distance, double* other, const double* blocked) {
  switch (ActiveAssignmentKernel()) {
    case EAssignmentKernel::kAvx512:
      SearchNearestAvx512(data, nvars, cases, first, count, centres, k, nearest, distance, other,
                          blocked);
      break;
    case EAssignmentKernel::kAvx2:
      SearchNearestAvx2(data, nvars, cases, first, count, centres, k, nearest, distance, other,
                          blocked);
      break;
    default:
      SearchNearestSse2(data, nvars, cases, first, count, centres, k, nearest, distance, other,
                          blocked);
      break;
  }
}

// Entries of doubtful past the returned count may be overwritten with meaningless indices, since
// the vector loop stores a full vector and then advances only by the number listed.
int32_t MoveBounds(int32_t count, const int32_t* group, float* upper, float* lower,
                   const double* move, const double* moveOther, const double* separation,
                   int32_t k, const double* factors, int32_t* doubtful) {
  switch (ActiveAssignmentKernel()) {
    case EAssignmentKernel::kAvx512:
      return MoveBoundsAvx512(count, group, upper, lower, move, moveOther, separation, k, factors, doubtful);
    case EAssignmentKernel::kAvx2:
      return MoveBoundsAvx2(count, group, upper, lower, move, moveOther, separation, k, factors, doubtful);
    default:
      return MoveBoundsSse2(count, group, upper, lower, move, moveOther, separation, k, factors, doubtful);
  }
}

// The factors here convert computed distances to bounds; MoveBounds takes certification factors
// through the same pointer type, so the compiler cannot catch a mix-up.
void KeepBounds(int32_t count, const double* distance, const double* other, const double* factors,
                float* upper, float* lower) {
  switch (ActiveAssignmentKernel()) {
    case EAssignmentKernel::kAvx512: KeepBoundsAvx512(count, distance, other, factors, upper, lower); break;
    case EAssignmentKernel::kAvx2: KeepBoundsAvx2(count, distance, other, factors, upper, lower); break;
    default: KeepBoundsSse2(count, distance, other, factors, upper, lower); break;
  }
}

// Here cases must not be null when count is positive: the kernel reads cases[j] directly, without
// the first + j fallback of SearchNearest.
void OwnDistances(const double* data, int32_t nvars, const int32_t* cases, int32_t count,
                  const int32_t* own, const double* centres, double* distance) {
  switch (ActiveAssignmentKernel()) {
    case EAssignmentKernel::kAvx512: OwnDistancesAvx512(data, nvars, cases, count, own, centres, distance); break;
    case EAssignmentKernel::kAvx2: OwnDistancesAvx2(data, nvars, cases, count, own, centres, distance); break;
    default: OwnDistancesSse2(data, nvars, cases, count, own, centres, distance); break;
  }
}

void AssignNearest(const double* data, int32_t nvars, int32_t begin, int32_t end,
                   const CKernelCentres& centres, int32_t* nearest, double* distance) {
  // The search indexes its output from 0, hence the shifted pointers: with begin = 16 and end =
  // 24, j = 3 is row 19 and is written to nearest[19]. The null argument skips the distance to the
  // other centres.
  SearchNearest(data, nvars, nullptr, begin, end - begin, centres.Data(), centres.K(),
                nearest + begin, distance + begin, nullptr);
}

// Adds to what sums and counts already hold, so the caller clears them before a new pass. Rows of
// a group must be added in case order, because floating-point addition rounds differently in
// another order.
void AddRowsToGroups(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                     int32_t count, const int32_t* target, double* sums, int32_t stride, int32_t* counts) {
  switch (ActiveAssignmentKernel()) {
    case EAssignmentKernel::kAvx512: AddRowsAvx512(data, nvars, cases, first, count, target, sums, stride, counts); break;
    case EAssignmentKernel::kAvx2: AddRowsAvx2(data, nvars, cases, first, count, target, sums, stride, counts); break;
    default: AddRowsSse2(data, nvars, cases, first, count, target, sums, stride, counts); break;
  }
}
