// The body of one squared-sums kernel, included by a source file compiled for
// its own target with KERNEL_WIDTH (doubles per vector) and KERNEL_ENTRY (the
// function's name) defined. Everything else here has internal linkage, so
// that nothing compiled for one target is linked into another's callers.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

typedef double VecD __attribute__((vector_size(KERNEL_WIDTH * sizeof(double))));
constexpr int32_t kWidth = KERNEL_WIDTH;
constexpr int32_t kUnroll = 4;  // independent sums in flight per tile

}  // namespace

void KERNEL_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* point,
                  int32_t count, double* out) {
  int32_t t = 0;
  // Tiles of kUnroll vectors of cases: each lane is one case's running sum.
  for (; t + kWidth * kUnroll <= count; t += kWidth * kUnroll) {
    VecD sums[kUnroll];
    for (int32_t u = 0; u < kUnroll; ++u) sums[u] = VecD{};
    for (int32_t v = 0; v < numVariables; ++v) {
      const double* column = cols + static_cast<size_t>(v) * stride + static_cast<size_t>(t);
      const double p = point[v];
      for (int32_t u = 0; u < kUnroll; ++u) {
        VecD x;
        std::memcpy(&x, column + u * kWidth, sizeof x);
        const VecD d = x - p;
        sums[u] += d * d;
      }
    }
    for (int32_t u = 0; u < kUnroll; ++u) std::memcpy(out + t + u * kWidth, &sums[u], sizeof sums[u]);
  }
  // The last cases one by one, in the same order.
  for (; t < count; ++t) {
    double sum = 0.0;
    for (int32_t v = 0; v < numVariables; ++v) {
      const double d = cols[static_cast<size_t>(v) * stride + static_cast<size_t>(t)] - point[v];
      sum += d * d;
    }
    out[t] = sum;
  }
}

void KEYS_ENTRY(const double* sums, const double* sizes, double sizeA, int32_t count, double* out) {
  const double infinity = __builtin_inf();
  int32_t t = 0;
  for (; t + kWidth <= count; t += kWidth) {
    VecD sum, size;
    std::memcpy(&sum, sums + t, sizeof sum);
    std::memcpy(&size, sizes + t, sizeof size);
    const VecD factor = 2.0 * sizeA * size / (sizeA + size);
    VecD key = factor * sum;
    key = size == 0.0 ? infinity + VecD{} : key;
    std::memcpy(out + t, &key, sizeof key);
  }
  for (; t < count; ++t) {
    const double factor = 2.0 * sizeA * sizes[t] / (sizeA + sizes[t]);
    out[t] = sizes[t] == 0.0 ? infinity : factor * sums[t];
  }
}

void ROOTS_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* point,
                 int32_t count, double* out) {
  KERNEL_ENTRY(cols, stride, numVariables, point, count, out);
  for (int32_t t = 0; t < count; ++t) out[t] = __builtin_sqrt(out[t]);
}
