// The body of the assignment kernels, included once per instruction set by
// assignment_kernel_sse2.cc and assignment_kernel_avx2.cc, each compiled for
// its own target. Everything here has internal linkage, so that no function
// compiled for one target can be linked into the other's callers.
//
// REQUIRES before inclusion: KERNEL_WIDTH (doubles per vector), KERNEL_CASES
// (cases whose sums are in flight together), KERNEL_CHUNK (centre vectors per
// chunk, at most 4) and KERNEL_ENTRY (the name of the entry point).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kWidth = KERNEL_WIDTH;
constexpr int kChunk = KERNEL_CHUNK;
typedef double Vec __attribute__((vector_size(kWidth * sizeof(double))));

inline Vec Load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof(Vec));
  return v;
}
inline void Store(double* p, Vec v) { std::memcpy(p, &v, sizeof(Vec)); }

// sums[c * stride + g] = SquaredDistanceSum of case rows[c] and centre g, for
// the centres of one chunk of kv vectors (kv * kWidth centres), C cases at
// once so that enough independent sums are in flight. Each lane adds its
// squares in variable order, as the scalar rule does.
template <int C, int KV>
inline void ChunkSums(const double* const* rows, const double* ct, int32_t padded, int32_t nvars,
                      double* sums, int32_t stride) {
  Vec acc[C][KV];
  for (int c = 0; c < C; ++c)
    for (int j = 0; j < KV; ++j) acc[c][j] = Vec{};
  for (int32_t v = 0; v < nvars; ++v) {
    const double* cv = ct + static_cast<int64_t>(v) * padded;
    Vec centre[KV];
    for (int j = 0; j < KV; ++j) centre[j] = Load(cv + j * kWidth);
    for (int c = 0; c < C; ++c) {
      const double x = rows[c][v];
      for (int j = 0; j < KV; ++j) {
        const Vec d = x - centre[j];
        acc[c][j] = acc[c][j] + d * d;
      }
    }
  }
  for (int c = 0; c < C; ++c)
    for (int j = 0; j < KV; ++j) Store(sums + c * stride + j * kWidth, acc[c][j]);
}

// All k sums of C cases, chunk by chunk of at most kChunk vectors.
template <int C>
inline void CaseSums(const double* const* rows, const double* ct, int32_t k, int32_t padded,
                     int32_t nvars, double* sums) {
  const int32_t vectors = (k + kWidth - 1) / kWidth;
  int32_t j = 0;
  for (; j + kChunk <= vectors; j += kChunk)
    ChunkSums<C, kChunk>(rows, ct + j * kWidth, padded, nvars, sums + j * kWidth, padded);
  switch (vectors - j) {
    case 3: ChunkSums<C, 3>(rows, ct + j * kWidth, padded, nvars, sums + j * kWidth, padded); break;
    case 2: ChunkSums<C, 2>(rows, ct + j * kWidth, padded, nvars, sums + j * kWidth, padded); break;
    case 1: ChunkSums<C, 1>(rows, ct + j * kWidth, padded, nvars, sums + j * kWidth, padded); break;
    default: break;
  }
}

// The reference's choice from the k sums of one case: the first g whose
// square root is strictly below every earlier one's. Square roots are
// monotone, so the first strictly smallest sum m (at index first) has the
// smallest root; an earlier g can have the same root only when its sum lies
// within a relative 2^-51 of m, and only those few are checked with their
// roots. Not-a-number: a sum that is not a number is never chosen, except at
// g = 0, which then stays chosen.
inline void Choose(const double* s, int32_t k, int32_t& group, double& distance) {
  const double s0 = s[0];
  if (!(s0 == s0)) {
    group = 0;
    distance = std::sqrt(s0);
    return;
  }
  double m = s0;
  int32_t first = 0;
  for (int32_t g = 1; g < k; ++g) {
    const bool smaller = s[g] < m;
    m = smaller ? s[g] : m;
    first = smaller ? g : first;
  }
  const double root = std::sqrt(m);
  if (first > 0) {
    const double bound = m < 0x1p-1000 ? 0x1p-990 : m * (1.0 + 0x1p-49);
    for (int32_t g = 0; g < first; ++g)
      if (s[g] <= bound && std::sqrt(s[g]) == root) {
        first = g;
        break;
      }
  }
  group = first;
  distance = root;
}

}  // namespace

void KERNEL_ENTRY(const double* data, int32_t nvars, int32_t begin, int32_t end, const double* ct,
                  int32_t k, int32_t padded, int32_t* nearest, double* distance) {
  constexpr int kCases = KERNEL_CASES;
  // Room for kCases cases' sums; larger numbers of centres go chunk by chunk
  // through a heap-free loop below.
  constexpr int32_t kMaxPadded = 64;
  double sums[kCases * kMaxPadded];
  if (padded <= kMaxPadded) {
    int32_t i = begin;
    for (; i + kCases <= end; i += kCases) {
      const double* rows[kCases];
      for (int c = 0; c < kCases; ++c) rows[c] = data + static_cast<int64_t>(i + c) * nvars;
      CaseSums<kCases>(rows, ct, k, padded, nvars, sums);
      for (int c = 0; c < kCases; ++c) Choose(sums + c * padded, k, nearest[i + c], distance[i + c]);
    }
    for (; i < end; ++i) {
      const double* row = data + static_cast<int64_t>(i) * nvars;
      CaseSums<1>(&row, ct, k, padded, nvars, sums);
      Choose(sums, k, nearest[i], distance[i]);
    }
    return;
  }
  // Many centres: kMaxPadded centres at a time; each sum is still one lane's
  // sum in variable order, the choice scans the centres in order.
  for (int32_t i = begin; i < end; ++i) {
    const double* row = data + static_cast<int64_t>(i) * nvars;
    int32_t group = 0;
    double best = 0.0;
    bool firstChunk = true;
    for (int32_t g0 = 0; g0 < k; g0 += kMaxPadded) {
      const int32_t count = k - g0 < kMaxPadded ? k - g0 : kMaxPadded;
      const int32_t chunkPadded = (count + kWidth - 1) / kWidth * kWidth;
      // Sums for centres g0..g0+count-1: gathered into a contiguous slice.
      for (int32_t j = 0; j < chunkPadded; j += kWidth) {
        Vec acc = Vec{};
        for (int32_t v = 0; v < nvars; ++v) {
          const Vec d = row[v] - Load(ct + static_cast<int64_t>(v) * padded + g0 + j);
          acc = acc + d * d;
        }
        Store(sums + j, acc);
      }
      // Running reference scan over distances; the roots are taken only
      // where the sums cannot decide.
      for (int32_t g = 0; g < count; ++g) {
        const double dg = std::sqrt(sums[g]);
        if (firstChunk && g == 0) {
          best = dg;
          group = 0;
        } else if (best > dg) {
          best = dg;
          group = g0 + g;
        }
      }
      firstChunk = false;
    }
    nearest[i] = group;
    distance[i] = best;
  }
}
