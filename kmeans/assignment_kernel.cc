/*
 * Picks at run time which instruction-set build computes nearest centres, and prepares the centres
 * in the layout those builds read. CKernelCentres::Set must run before AssignNearest, which
 * resolves the process-wide choice against what the processor supports and passes its arguments on
 * unchanged.
 */
#include "kmeans/assignment_kernel.h"

#include <atomic>

void AssignNearestSse2(const double* data, int32_t nvars, int32_t begin, int32_t end,
                       const double* ct, int32_t k, int32_t padded, int32_t* nearest,
                       double* distance);
void AssignNearestAvx2(const double* data, int32_t nvars, int32_t begin, int32_t end,
                       const double* ct, int32_t k, int32_t padded, int32_t* nearest,
                       double* distance);
void AssignNearestAvx512(const double* data, int32_t nvars, int32_t begin, int32_t end,
                         const double* ct, int32_t k, int32_t padded, int32_t* nearest,
                         double* distance);

namespace {

std::atomic<EAssignmentKernel> chosenKernel{EAssignmentKernel::kAuto};

bool Avx2Supported() {
  // The static local is initialised once, even with concurrent first calls; later calls only read
  // the stored answer.
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}

bool Avx512Supported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return supported;
}

}  // namespace

void CKernelCentres::Set(const TVector<CCase>& centres, int32_t nvars) {
  k_ = centres.Size();
  nvars_ = nvars;
  // Rounds k up to a multiple of 8, so that a load of eight doubles starting at a multiple of 8
  // stays inside one variable's row: 5 centres give 8, 8 stay 8, 9 give 16.
  padded_ = (k_ + 7) / 8 * 8;
  values_.assign(static_cast<size_t>(padded_) * static_cast<size_t>(nvars), 0.0);
  for (int32_t g = 0; g < k_; ++g) {
    const double* c = centres[g].Variables().Data();
    // Transposes the centres: one variable's values for all centres lie side by side, so one
    // vector load reads that variable for several centres.
    for (int32_t v = 0; v < nvars; ++v) values_[static_cast<size_t>(v) * padded_ + g] = c[v];
  }
}

void SetAssignmentKernel(EAssignmentKernel kernel) { chosenKernel.store(kernel); }

EAssignmentKernel ActiveAssignmentKernel() {
  const EAssignmentKernel wanted = chosenKernel.load();
  if (wanted == EAssignmentKernel::kSse2) return EAssignmentKernel::kSse2;
  // A forced kAvx512 without processor support falls through to the AVX2 test below; a forced
  // kAvx2 skips this branch.
  if ((wanted == EAssignmentKernel::kAuto || wanted == EAssignmentKernel::kAvx512) &&
      Avx512Supported())
    return EAssignmentKernel::kAvx512;
  return Avx2Supported() ? EAssignmentKernel::kAvx2 : EAssignmentKernel::kSse2;
}

void AssignNearest(const double* data, int32_t nvars, int32_t begin, int32_t end,
                   const CKernelCentres& centres, int32_t* nearest, double* distance) {
  const EAssignmentKernel kernel = ActiveAssignmentKernel();
  if (kernel == EAssignmentKernel::kAvx512)
    AssignNearestAvx512(data, nvars, begin, end, centres.Data(), centres.K(), centres.Padded(),
                        nearest, distance);
  else if (kernel == EAssignmentKernel::kAvx2)
    AssignNearestAvx2(data, nvars, begin, end, centres.Data(), centres.K(), centres.Padded(),
                      nearest, distance);
  else
    AssignNearestSse2(data, nvars, begin, end, centres.Data(), centres.K(), centres.Padded(),
                      nearest, distance);
}
