// The body of one squared-sums kernel, included by a source file compiled for
// its own target with KERNEL_WIDTH (doubles per vector) and the entries'
// names (KERNEL_ENTRY, KEYS_ENTRY, ROOTS_ENTRY, NEAREST_ENTRY, ROWS_ENTRY,
// LIMITS_ENTRY, LEAST_ENTRY, LEAST_OFFSET_ENTRY) defined. Everything else here
// has internal linkage, so that nothing compiled for one target is linked
// into another's callers.
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace {

typedef double VecD __attribute__((vector_size(KERNEL_WIDTH * sizeof(double))));
typedef decltype(VecD{} < VecD{}) VecM;  // a lane mask: all bits set or none
constexpr int32_t kWidth = KERNEL_WIDTH;
constexpr int32_t kUnroll = 4;  // independent sums in flight per tile
constexpr int32_t kTile = kWidth * kUnroll;

VecD Load(const double* at) {
  VecD x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

// The running sums of the cases t..t+kTile-1, one case per lane, each over the
// variables in order from 0.0.
inline void TileSums(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     int32_t t, VecD (&sums)[kUnroll]) {
  for (int32_t u = 0; u < kUnroll; ++u) sums[u] = VecD{};
  for (int32_t v = 0; v < numVariables; ++v) {
    const double* column = cols + static_cast<size_t>(v) * stride + static_cast<size_t>(t);
    const double p = point[v];
    for (int32_t u = 0; u < kUnroll; ++u) {
      const VecD d = Load(column + u * kWidth) - p;
      sums[u] += d * d;
    }
  }
}

inline double CaseSum(const double* cols, size_t stride, int32_t numVariables, const double* point,
                      int32_t t) {
  double sum = 0.0;
  for (int32_t v = 0; v < numVariables; ++v) {
    const double d = cols[static_cast<size_t>(v) * stride + static_cast<size_t>(t)] - point[v];
    sum += d * d;
  }
  return sum;
}

// The key of a sum to a cluster of size `size` (lanes or one value): Ward's
// factor 2 sizeA size / (sizeA + size) times the sum, evaluated in that order,
// or the sum itself; +infinity where size is 0.
template <bool kWard, class T>
inline T FactorOf(T size, double sizeA) {
  if constexpr (kWard)
    return 2.0 * sizeA * size / (sizeA + size);
  else
    return size;
}

template <bool kWard, class T>
inline T KeyWithFactor(T sum, T size, T factor) {
  const T infinity = __builtin_inf() + T{};
  if constexpr (kWard)
    return size == 0.0 ? infinity : factor * sum;
  else
    return size == 0.0 ? infinity : sum;
}

template <bool kWard, class T>
inline T KeyOf(T sum, T size, double sizeA) {
  return KeyWithFactor<kWard>(sum, size, FactorOf<kWard>(size, sizeA));
}

// The lane's (or the tail's) first strict minimum and the smallest key
// strictly above it, after seeing key at index: indices come in ascending
// order, so a key equal to the least is ignored, and NaN fails both tests.
inline void Track(VecD key, VecD index, VecD& least, VecD& at, VecD& above) {
  const VecM lower = key < least;
  const VecM between = (key > least) & (key < above);
  above = lower ? least : (between ? key : above);
  at = lower ? index : at;
  least = lower ? key : least;
}

inline void Track(double key, double index, double& least, double& at, double& above) {
  if (key < least) {
    above = least;
    at = index;
    least = key;
  } else if (key > least && key < above) {
    above = key;
  }
}

// The answer from trackers (each a first strict minimum, its slot, and the
// smallest key above it): the smallest key, at the smallest slot among the
// trackers that hold it, and the smallest key strictly above that.
inline CNearestKey Reduced(const double* leasts, const double* ats, const double* aboves, int32_t trackers) {
  const double infinity = __builtin_inf();
  CNearestKey result{infinity, -1, infinity};
  double first = -1.0;
  for (int32_t j = 0; j < trackers; ++j)
    if (leasts[j] < result.key || (leasts[j] == result.key && leasts[j] < infinity && ats[j] < first)) {
      result.key = leasts[j];
      first = ats[j];
    }
  if (first < 0.0) return result;
  result.at = static_cast<int32_t>(first);
  for (int32_t j = 0; j < trackers; ++j) {
    const double next = leasts[j] > result.key ? leasts[j] : aboves[j];
    if (next < result.above) result.above = next;
  }
  return result;
}

template <bool kWard>
CNearestKey Nearest(const double* cols, size_t stride, int32_t numVariables, const double* point,
                    const double* sizes, double sizeA, int32_t count) {
  const double infinity = __builtin_inf();
  // One tracker per vector of the tile, so that the comparisons of a tile do
  // not wait on each other; each still sees its slots in ascending order.
  VecD least[kUnroll], above[kUnroll], at[kUnroll];
  for (int32_t u = 0; u < kUnroll; ++u) {
    least[u] = above[u] = infinity + VecD{};
    at[u] = -1.0 + VecD{};
  }
  VecD lane;
  for (int32_t j = 0; j < kWidth; ++j) lane[j] = j;
  int32_t t = 0;
  for (; t + kTile <= count; t += kTile) {
    VecD sums[kUnroll];
    TileSums(cols, stride, numVariables, point, t, sums);
    for (int32_t u = 0; u < kUnroll; ++u) {
      const VecD key = KeyOf<kWard>(sums[u], Load(sizes + t + u * kWidth), sizeA);
      Track(key, lane + static_cast<double>(t + u * kWidth), least[u], at[u], above[u]);
    }
  }
  // The last slots one by one, then every lane's answer merged with theirs.
  constexpr int32_t kTrackers = kTile + 1;
  double leasts[kTrackers], ats[kTrackers], aboves[kTrackers];
  for (int32_t u = 0; u < kUnroll; ++u)
    for (int32_t j = 0; j < kWidth; ++j) {
      leasts[u * kWidth + j] = least[u][j];
      ats[u * kWidth + j] = at[u][j];
      aboves[u * kWidth + j] = above[u][j];
    }
  double& tailLeast = leasts[kTile];
  double& tailAt = ats[kTile];
  double& tailAbove = aboves[kTile];
  tailLeast = tailAbove = infinity;
  tailAt = -1.0;
  for (; t < count; ++t)
    Track(KeyOf<kWard>(CaseSum(cols, stride, numVariables, point, t), sizes[t], sizeA),
          static_cast<double>(t), tailLeast, tailAt, tailAbove);
  return Reduced(leasts, ats, aboves, kTrackers);
}

// Several rows at once, kNearestRows points of one cluster size against the
// same slots: each vector of slots is loaded once for all of them. One
// tracker per row; each sees the slots in ascending order.
template <bool kWard>
void NearestOfRows(const double* cols, size_t stride, int32_t numVariables, const double* const* points,
                   const double* sizes, double sizeA, int32_t count, CNearestKey* results) {
  constexpr int32_t kRows = kNearestRows;
  const double infinity = __builtin_inf();
  VecD least[kRows], above[kRows], at[kRows];
  for (int32_t r = 0; r < kRows; ++r) {
    least[r] = above[r] = infinity + VecD{};
    at[r] = -1.0 + VecD{};
  }
  VecD lane;
  for (int32_t j = 0; j < kWidth; ++j) lane[j] = j;
  int32_t t = 0;
  for (; t + kWidth <= count; t += kWidth) {
    VecD sums[kRows];
    for (int32_t r = 0; r < kRows; ++r) sums[r] = VecD{};
    for (int32_t v = 0; v < numVariables; ++v) {
      const VecD x = Load(cols + static_cast<size_t>(v) * stride + static_cast<size_t>(t));
      for (int32_t r = 0; r < kRows; ++r) {
        const VecD d = x - points[r][v];
        sums[r] += d * d;
      }
    }
    const VecD size = Load(sizes + t);
    const VecD factor = FactorOf<kWard>(size, sizeA);
    const VecD index = lane + static_cast<double>(t);
    for (int32_t r = 0; r < kRows; ++r)
      Track(KeyWithFactor<kWard>(sums[r], size, factor), index, least[r], at[r], above[r]);
  }
  for (int32_t r = 0; r < kRows; ++r) {
    double leasts[kWidth + 1], ats[kWidth + 1], aboves[kWidth + 1];
    for (int32_t j = 0; j < kWidth; ++j) {
      leasts[j] = least[r][j];
      ats[j] = at[r][j];
      aboves[j] = above[r][j];
    }
    leasts[kWidth] = aboves[kWidth] = infinity;
    ats[kWidth] = -1.0;
    for (int32_t tail = t; tail < count; ++tail)
      Track(KeyOf<kWard>(CaseSum(cols, stride, numVariables, points[r], tail), sizes[tail], sizeA),
            static_cast<double>(tail), leasts[kWidth], ats[kWidth], aboves[kWidth]);
    results[r] = Reduced(leasts, ats, aboves, kWidth + 1);
  }
}

// The limits of the lanes' slots, limits[positions[t]]. A file compiled
// without its instruction set (a build that cannot give the flags) gets the
// portable forms, with the same results.
inline VecD GatherLimits(const double* limits, const int32_t* positions) {
#if KERNEL_WIDTH == 8 && defined(__AVX512F__)
  const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(positions));
  return (VecD)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, index, limits, 8);
#elif KERNEL_WIDTH == 4 && defined(__AVX2__)
  const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(positions));
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  return (VecD)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), limits, index, all, 8);
#else
  VecD limit;
  for (int32_t j = 0; j < kWidth; ++j) limit[j] = limits[positions[j]];
  return limit;
#endif
}

// One bit per lane whose mask is set.
inline unsigned LaneBits(VecM mask) {
#if KERNEL_WIDTH == 8 && defined(__AVX512F__)
  const __m512i m = (__m512i)mask;
  return _mm512_test_epi64_mask(m, m);
#elif KERNEL_WIDTH == 4 && defined(__AVX2__)
  return static_cast<unsigned>(_mm256_movemask_pd((__m256d)mask));
#elif KERNEL_WIDTH == 2
  return static_cast<unsigned>(_mm_movemask_pd((__m128d)mask));
#else
  unsigned bits = 0;
  for (int32_t j = 0; j < kWidth; ++j) bits |= (mask[j] != 0 ? 1u : 0u) << j;
  return bits;
#endif
}

template <bool kWard>
int32_t WithinLimits(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     const double* sizes, double sizeA, int32_t count, const double* limits,
                     const int32_t* positions, int32_t* slots, double* keys) {
  int32_t found = 0;
  int32_t t = 0;
  for (; t + kTile <= count; t += kTile) {
    VecD sums[kUnroll];
    TileSums(cols, stride, numVariables, point, t, sums);
    for (int32_t u = 0; u < kUnroll; ++u) {
      const int32_t base = t + u * kWidth;
      const VecD size = Load(sizes + base);
      const VecD key = KeyOf<kWard>(sums[u], size, sizeA);
      const VecD limit = GatherLimits(limits, positions + base);
      const VecD threshold = limit * limit * (1.0 + 0x1p-49);
      unsigned bits = LaneBits((size != 0.0) & ~(key > threshold));
      while (bits != 0) {
        const int32_t j = __builtin_ctz(bits);
        bits &= bits - 1;
        slots[found] = base + j;
        keys[found] = key[j];
        ++found;
      }
    }
  }
  for (; t < count; ++t) {
    if (sizes[t] == 0.0) continue;
    const double key = KeyOf<kWard>(CaseSum(cols, stride, numVariables, point, t), sizes[t], sizeA);
    const double limit = limits[positions[t]];
    if (key > limit * limit * (1.0 + 0x1p-49)) continue;
    slots[found] = t;
    keys[found] = key;
    ++found;
  }
  return found;
}

}  // namespace

void KERNEL_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* point,
                  int32_t count, double* out) {
  int32_t t = 0;
  // Tiles of kUnroll vectors of cases: each lane is one case's running sum.
  for (; t + kTile <= count; t += kTile) {
    VecD sums[kUnroll];
    TileSums(cols, stride, numVariables, point, t, sums);
    for (int32_t u = 0; u < kUnroll; ++u) std::memcpy(out + t + u * kWidth, &sums[u], sizeof sums[u]);
  }
  // The last cases one by one, in the same order.
  for (; t < count; ++t) out[t] = CaseSum(cols, stride, numVariables, point, t);
}

void KEYS_ENTRY(const double* sums, const double* sizes, double sizeA, int32_t count, double* out) {
  int32_t t = 0;
  for (; t + kWidth <= count; t += kWidth) {
    const VecD key = KeyOf<true>(Load(sums + t), Load(sizes + t), sizeA);
    std::memcpy(out + t, &key, sizeof key);
  }
  for (; t < count; ++t) out[t] = KeyOf<true>(sums[t], sizes[t], sizeA);
}

void ROOTS_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* point,
                 int32_t count, double* out) {
  KERNEL_ENTRY(cols, stride, numVariables, point, count, out);
  for (int32_t t = 0; t < count; ++t) out[t] = __builtin_sqrt(out[t]);
}

CNearestKey NEAREST_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* point,
                          const double* sizes, double sizeA, EKeyRule rule, int32_t count) {
  return rule == EKeyRule::kWard ? Nearest<true>(cols, stride, numVariables, point, sizes, sizeA, count)
                                 : Nearest<false>(cols, stride, numVariables, point, sizes, sizeA, count);
}

int32_t LIMITS_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* point,
                     const double* sizes, double sizeA, EKeyRule rule, int32_t count,
                     const double* limits, const int32_t* positions, int32_t* slots, double* keys) {
  return rule == EKeyRule::kWard
             ? WithinLimits<true>(cols, stride, numVariables, point, sizes, sizeA, count, limits,
                                  positions, slots, keys)
             : WithinLimits<false>(cols, stride, numVariables, point, sizes, sizeA, count, limits,
                                   positions, slots, keys);
}

namespace {

// The first least of values[t] (plus offsets[t] when Offsets) below DBL_MAX,
// as the plain scan finds it: each lane keeps the first strict minimum of its
// own values (those at its offset in every tile) and where it was, and the
// least of the lanes, the earliest of equals, is the scan's.
template <bool Offsets>
int32_t FirstLeastOf(const double* values, const double* offsets, int32_t count) {
  double best = DBL_MAX;
  int32_t found = count;
  int32_t t = 0;
  if (count >= kTile) {
    VecD least[kUnroll];
    VecM at[kUnroll];
    VecM lane;
    for (int32_t l = 0; l < kWidth; ++l) lane[l] = l;
    for (int32_t u = 0; u < kUnroll; ++u) {
      least[u] = DBL_MAX + VecD{};
      at[u] = VecM{};
    }
    for (; t + kTile <= count; t += kTile)
      for (int32_t u = 0; u < kUnroll; ++u) {
        VecD x = Load(values + t + u * kWidth);
        if constexpr (Offsets) x += Load(offsets + t + u * kWidth);
        const VecM less = x < least[u];
        least[u] = less ? x : least[u];
        at[u] = less ? lane + static_cast<int64_t>(t + u * kWidth) : at[u];
      }
    for (int32_t u = 0; u < kUnroll; ++u)
      for (int32_t l = 0; l < kWidth; ++l) {
        const double v = least[u][l];
        const int32_t i = static_cast<int32_t>(at[u][l]);
        if (v < DBL_MAX && (v < best || (v == best && i < found))) {
          best = v;
          found = i;
        }
      }
  }
  // The values after the last tile, which come after every lane's.
  for (; t < count; ++t) {
    const double x = Offsets ? values[t] + offsets[t] : values[t];
    if (x < best) {
      best = x;
      found = t;
    }
  }
  return found;
}

}  // namespace

int32_t LEAST_ENTRY(const double* values, int32_t count) {
  return FirstLeastOf<false>(values, nullptr, count);
}

int32_t LEAST_OFFSET_ENTRY(const double* values, const double* offsets, int32_t count) {
  return FirstLeastOf<true>(values, offsets, count);
}

void ROWS_ENTRY(const double* cols, size_t stride, int32_t numVariables, const double* const* points,
                const double* sizes, double sizeA, EKeyRule rule, int32_t count, CNearestKey* results) {
  if (rule == EKeyRule::kWard)
    NearestOfRows<true>(cols, stride, numVariables, points, sizes, sizeA, count, results);
  else
    NearestOfRows<false>(cols, stride, numVariables, points, sizes, sizeA, count, results);
}
