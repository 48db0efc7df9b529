// The body of the assignment kernels, included once per instruction set by
// assignment_kernel_sse2.cc, assignment_kernel_avx2.cc and
// assignment_kernel_avx512.cc, each compiled for its own target. Everything
// here but the entry points has internal linkage, so that no function
// compiled for one target can be linked into another's callers.
//
// REQUIRES before inclusion: KERNEL_WIDTH (doubles per vector: cases searched
// together), KERNEL_GROUP (centres whose sums are in flight together),
// KERNEL_SQRT(v) (the vector square root of this target, correctly rounded
// lane by lane), KERNEL_LOAD_KEPT(p) (KERNEL_WIDTH floats at p widened to a
// vector of doubles), KERNEL_STORE_KEPT(p, v) (the lanes of v converted to
// floats, rounded to nearest, stored at p), KERNEL_MIN(a, b) and
// KERNEL_MAX(a, b) (lane by lane a < b ? a : b and a > b ? a : b, so b where
// either is not a number), KERNEL_SEARCH, KERNEL_BOUNDS, KERNEL_KEEP,
// KERNEL_OWN and KERNEL_ADD_ROWS (the entry points' names).
//
// The search runs across cases: lane c of every vector belongs to case c of
// the block, and the centres are visited in order 0, 1, ..., k-1, so that the
// running minimum of the sums, its index and the smallest sum of every other
// centre stay in vector registers, each updated by one compare, one blend and
// three minimums or maximums per centre (the minimum's chain one instruction
// long). The sums come from the block's values laid out lane by lane (on
// AVX-512, for consecutive cases, from the caller's copy in blocks of 8
// cases), or (AVX-512, 3 to 8 centres, no such copy) from the centres laid
// out in lanes, each case's row read as it lies, the eight cases' sums
// transposed at the end. Each
// lane's sum is the reference's running sum in variable order. On AVX-512
// the combination and the near-tie check read the sums' bit patterns as
// unsigned integers (see TakeSums and FinishBlock).
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr int kWidth = KERNEL_WIDTH;
constexpr int kGroup = KERNEL_GROUP;
typedef double Vec __attribute__((vector_size(kWidth * sizeof(double))));
typedef int64_t IVec __attribute__((vector_size(kWidth * sizeof(int64_t))));
typedef int32_t Index __attribute__((vector_size(kWidth * sizeof(int32_t))));

// Lane permutations (lanes only move, so every kernel keeps the same bits).
// GCC permutes by a mask held in a variable; clang, which builds the fuzzing
// targets, has no such form, so there the lanes are moved one by one.
#if defined(__clang__)
__attribute__((always_inline)) inline Vec Shuffle(Vec a, IVec mask) {
  Vec r;
  for (int i = 0; i < kWidth; ++i) r[i] = a[mask[i] & (kWidth - 1)];
  return r;
}
__attribute__((always_inline)) inline Vec Shuffle(Vec a, Vec b, IVec mask) {
  Vec r;
  for (int i = 0; i < kWidth; ++i) {
    const int64_t j = mask[i] & (2 * kWidth - 1);
    r[i] = j < kWidth ? a[j] : b[j - kWidth];
  }
  return r;
}
#else
__attribute__((always_inline)) inline Vec Shuffle(Vec a, IVec mask) { return __builtin_shuffle(a, mask); }
__attribute__((always_inline)) inline Vec Shuffle(Vec a, Vec b, IVec mask) {
  return __builtin_shuffle(a, b, mask);
}
#endif

// Up to this many variables a block's values are laid out lane by lane once
// (on the stack); beyond it they are gathered for every group of centres.
constexpr int32_t kMaxLaidOutVariables = 256;

inline Vec Load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof(Vec));
  return v;
}
inline void Store(double* p, Vec v) { std::memcpy(p, &v, sizeof(Vec)); }

// Value v of the block's cases, lane c from rows[c].
inline Vec Gather(const double* const* rows, int32_t v) {
  Vec x;
  for (int c = 0; c < kWidth; ++c) x[c] = rows[c][v];
  return x;
}

#if KERNEL_WIDTH == 8
// The eight-lane transpositions' last steps. Vector q of a holds the half
// rows (four values each) of cases kHalfPairs[q][0] and kHalfPairs[q][1];
// the unpacking within 128-bit lanes and the moves of whole 128-bit lanes
// that follow (cheaper than permutations across all lanes) leave out[w]
// holding value w of those four values, lane c from case c.
constexpr int kHalfPairs[4][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}};
__attribute__((always_inline)) inline void UnpackHalves(const Vec* a, Vec* out) {
  const IVec low{0, 8, 2, 10, 4, 12, 6, 14}, high{1, 9, 3, 11, 5, 13, 7, 15};
  const IVec evenQuarters{0, 1, 4, 5, 8, 9, 12, 13}, oddQuarters{2, 3, 6, 7, 10, 11, 14, 15};
  const Vec u0 = Shuffle(a[0], a[1], low), u1 = Shuffle(a[0], a[1], high);
  const Vec u2 = Shuffle(a[2], a[3], low), u3 = Shuffle(a[2], a[3], high);
  out[0] = Shuffle(u0, u2, evenQuarters);
  out[1] = Shuffle(u1, u3, evenQuarters);
  out[2] = Shuffle(u0, u2, oddQuarters);
  out[3] = Shuffle(u1, u3, oddQuarters);
}
#endif

// Values v0..v0+kWidth-1 of the block's cases into out[0..kWidth-1], lane c
// from rows[c]: one load per row (or half row) and a transposition in
// registers.
__attribute__((always_inline)) inline void TransposeChunk(const double* const* rows, int32_t v0, Vec* out) {
#if KERNEL_WIDTH == 2
  const Vec r0 = Load(rows[0] + v0), r1 = Load(rows[1] + v0);
  out[0] = Shuffle(r0, r1, IVec{0, 2});
  out[1] = Shuffle(r0, r1, IVec{1, 3});
#elif KERNEL_WIDTH == 4
  Vec r[4];
  for (int c = 0; c < 4; ++c) r[c] = Load(rows[c] + v0);
  const Vec t0 = Shuffle(r[0], r[1], IVec{0, 4, 2, 6});
  const Vec t1 = Shuffle(r[0], r[1], IVec{1, 5, 3, 7});
  const Vec t2 = Shuffle(r[2], r[3], IVec{0, 4, 2, 6});
  const Vec t3 = Shuffle(r[2], r[3], IVec{1, 5, 3, 7});
  out[0] = Shuffle(t0, t2, IVec{0, 1, 4, 5});
  out[1] = Shuffle(t1, t3, IVec{0, 1, 4, 5});
  out[2] = Shuffle(t0, t2, IVec{2, 3, 6, 7});
  out[3] = Shuffle(t1, t3, IVec{2, 3, 6, 7});
#else
  // Half rows of two cases per vector, for UnpackHalves.
  for (int h = 0; h < 2; ++h) {
    Vec a[4];
    typedef double Half __attribute__((vector_size(4 * sizeof(double))));
    for (int q = 0; q < 4; ++q) {
      Half first, second;
      std::memcpy(&first, rows[kHalfPairs[q][0]] + v0 + 4 * h, sizeof first);
      std::memcpy(&second, rows[kHalfPairs[q][1]] + v0 + 4 * h, sizeof second);
      a[q] = __builtin_shufflevector(first, second, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    UnpackHalves(a, out + 4 * h);
  }
#endif
}

// The block's values lane by lane: value v of case c at block[v * kWidth + c].
inline void LayOut(const double* const* rows, int32_t nvars, double* block) {
  int32_t v = 0;
  for (; v + kWidth <= nvars; v += kWidth) {
    Vec x[kWidth];
    TransposeChunk(rows, v, x);
    for (int w = 0; w < kWidth; ++w) Store(block + static_cast<int64_t>(v + w) * kWidth, x[w]);
  }
  for (; v < nvars; ++v) Store(block + static_cast<int64_t>(v) * kWidth, Gather(rows, v));
}

// The choice so far, lane by lane: the smallest sum (the first of equal
// ones), its centre, and the smallest sum of every other centre; with
// AVX-512, the lanes whose centre-0 sum is not a number (see TakeSums).
struct CLanes {
  Vec min;
  Vec other;
  IVec index;
  unsigned notANumber;
};

// Where a block's values come from: laid out lane by lane in memory once, or
// gathered for every use.
enum EValues { kGathered, kLaidOut };

// Adds to the G sums acc the squared differences of the values x (lanes:
// cases) from value v of the centres c[0..G-1].
template <int G>
__attribute__((always_inline)) inline void AddSquares(Vec x, const double* const* c, int32_t v, Vec* acc) {
#pragma GCC unroll 8
  for (int j = 0; j < G; ++j) {
    const Vec d = x - c[j][v];
    acc[j] = acc[j] + d * d;
  }
}

// The sums of the block's cases to the G centres g0..g0+G-1 (centre g's
// values at centres + g * nvars), each lane in variable order.
template <int G, EValues kValues>
inline void GroupSums(const double* block, const double* const* rows, const double* centres,
                      int32_t nvars, int32_t g0, Vec* acc) {
  const double* c[G];
#pragma GCC unroll 8
  for (int j = 0; j < G; ++j) {
    acc[j] = Vec{};
    c[j] = centres + static_cast<int64_t>(g0 + j) * nvars;
  }
  for (int32_t v = 0; v < nvars; ++v)
    AddSquares<G>(kValues == kLaidOut ? Load(block + static_cast<int64_t>(v) * kWidth) : Gather(rows, v),
                  c, v, acc);
}

// Takes the centres g0..g0+G-1 into lanes in centre order; g0 == 0 starts
// lanes with centre 0's sum as it is, as the reference takes it. A later
// centre replaces the minimum only when its sum is strictly smaller (so a
// not-a-number sum never does, and a not-a-number minimum at centre 0 stays);
// the minimum it displaces, or its own sum, joins the other centres'
// smallest, which a not-a-number sum leaves alone.
#if KERNEL_WIDTH == 8
// With AVX-512 the sums are compared as unsigned 64-bit integers, off the
// floating-point adders. A sum is +0 or more (+0 plus squares), and the bit
// patterns of such doubles, +infinity included, order as their values; a
// not-a-number of either sign lies above +infinity, so a later centre's
// never becomes the minimum nor the other centres' smallest, as in the
// reference. Only a not-a-number at centre 0, which the reference keeps,
// orders differently: those lanes are marked for the reference's search.
// Masked forms: GCC 12 warns of the unmasked ones' undefined source.
__attribute__((always_inline)) inline __m512i MinBits(__m512i a, __m512i b) {
  return _mm512_mask_min_epu64(a, 0xFF, a, b);
}
__attribute__((always_inline)) inline __m512i MaxBits(__m512i a, __m512i b) {
  return _mm512_mask_max_epu64(a, 0xFF, a, b);
}

template <int G>
__attribute__((always_inline)) inline void TakeSums(CLanes& lanes, const Vec* acc, int32_t g0) {
  int j = 0;
  __m512i min = (__m512i)lanes.min, other = (__m512i)lanes.other, index = (__m512i)lanes.index;
  if (g0 == 0) {
    const __m512i infinity = _mm512_set1_epi64(0x7FF0000000000000);
    min = (__m512i)acc[0];
    other = infinity;
    index = _mm512_setzero_si512();
    lanes.notANumber = _mm512_cmpgt_epu64_mask(min, infinity);
    j = 1;
  }
#pragma GCC unroll 8
  for (; j < G; ++j) {
    const __m512i sum = (__m512i)acc[j];
    const __mmask8 later = _mm512_cmplt_epu64_mask(sum, min);
    other = MinBits(MaxBits(min, sum), other);
    index = _mm512_mask_mov_epi64(index, later, _mm512_set1_epi64(g0 + j));
    min = MinBits(sum, min);
  }
  lanes.min = (Vec)min;
  lanes.other = (Vec)other;
  lanes.index = (IVec)index;
}

#else
template <int G>
__attribute__((always_inline)) inline void TakeSums(CLanes& lanes, const Vec* acc, int32_t g0) {
  int j = 0;
  if (g0 == 0) {
    lanes.min = acc[0];
    lanes.other = Vec{} + std::numeric_limits<double>::infinity();
    lanes.index = IVec{};
    lanes.notANumber = 0;
    j = 1;
  }
#pragma GCC unroll 8
  for (; j < G; ++j) {
    const auto later = acc[j] < lanes.min;
    // Either sum not a number: the later one, which the minimum below drops.
    const Vec high = KERNEL_MAX(lanes.min, acc[j]);
    lanes.other = KERNEL_MIN(high, lanes.other);
    lanes.index = later ? (IVec{} + (g0 + j)) : lanes.index;
    lanes.min = KERNEL_MIN(acc[j], lanes.min);
  }
}
#endif

template <int G, EValues kValues>
inline void TakeGroup(CLanes& lanes, const double* block, const double* const* rows,
                      const double* centres, int32_t nvars, int32_t g0) {
  Vec acc[G];
  GroupSums<G, kValues>(block, rows, centres, nvars, g0, acc);
  TakeSums<G>(lanes, acc, g0);
}

#if KERNEL_WIDTH == 8
// The other layout, for 3 to 8 centres: the centres in lanes (value v of
// centre g in lane g of vector v of centreLanes), each case's row read as it
// lies, one value broadcast at a time; the eight cases' sums then turned
// into one vector per centre (lane c: case c) by a transposition in
// registers. Each lane's sum is the same running sum in variable order:
// (c - x)^2 is (x - c)^2 to the bit.
__attribute__((always_inline)) inline void Transpose8(const Vec* in, Vec* out) {
  const IVec lowHalves{0, 1, 2, 3, 8, 9, 10, 11}, highHalves{4, 5, 6, 7, 12, 13, 14, 15};
  for (int h = 0; h < 2; ++h) {
    Vec a[4];
    for (int q = 0; q < 4; ++q)
      a[q] = Shuffle(in[kHalfPairs[q][0]], in[kHalfPairs[q][1]], h == 0 ? lowHalves : highHalves);
    UnpackHalves(a, out + 4 * h);
  }
}

// Adds to acc[c] (lane g: centre g) the squared differences of value v of
// case c (row rows[c]) from value v of the centres.
__attribute__((always_inline)) inline void AddCentreLaneSquares(Vec* acc, const double* const* rows,
                                                                const double* centreLanes, int32_t v) {
  const Vec centre = Load(centreLanes + static_cast<int64_t>(v) * 8);
#pragma GCC unroll 8
  for (int c = 0; c < 8; ++c) {
    const Vec d = centre - rows[c][v];
    acc[c] = acc[c] + d * d;
  }
}
#endif

template <EValues kValues>
inline void SearchLanes(CLanes& lanes, const double* block, const double* const* rows,
                        const double* centres, int32_t nvars, int32_t k) {
  int32_t g0 = 0;
  for (; g0 + kGroup <= k; g0 += kGroup)
    TakeGroup<kGroup, kValues>(lanes, block, rows, centres, nvars, g0);
  switch (k - g0) {
#define KERNEL_TAIL(r)                                                              \
  case r:                                                                           \
    if constexpr (r < kGroup) TakeGroup<r, kValues>(lanes, block, rows, centres, nvars, g0); \
    break;
    KERNEL_TAIL(1)
    KERNEL_TAIL(2)
    KERNEL_TAIL(3)
    KERNEL_TAIL(4)
    KERNEL_TAIL(5)
    KERNEL_TAIL(6)
    KERNEL_TAIL(7)
#undef KERNEL_TAIL
    default: break;
  }
}

// The reference's search for one case, literally: every distance the square
// root of its running sum, the first strictly smallest chosen (centre 0
// first, whatever it is), and the smallest distance of the other centres.
inline void ScalarSearch(const double* row, const double* centres, int32_t nvars, int32_t k,
                         int32_t& group, double& distance, double& other) {
  double best = 0.0;
  int32_t chosen = 0;
  for (int32_t g = 0; g < k; ++g) {
    const double* c = centres + static_cast<int64_t>(g) * nvars;
    double sum = 0.0;
    for (int32_t v = 0; v < nvars; ++v) {
      const double d = row[v] - c[v];
      sum += d * d;
    }
    const double root = __builtin_sqrt(sum);
    if (g == 0 || best > root) {
      best = root;
      chosen = g;
    }
  }
  double second = std::numeric_limits<double>::infinity();
  for (int32_t g = 0; g < k; ++g) {
    if (g == chosen) continue;
    const double* c = centres + static_cast<int64_t>(g) * nvars;
    double sum = 0.0;
    for (int32_t v = 0; v < nvars; ++v) {
      const double d = row[v] - c[v];
      sum += d * d;
    }
    const double root = __builtin_sqrt(sum);
    second = root < second ? root : second;
  }
  group = chosen;
  distance = best;
  other = second;
}

// A block's results from its lanes: the choice, its distance and the other
// centres' smallest distance for lanes 0..lanesUsed-1, written at j0.
// Another centre can share the minimum's square root only when its sum lies
// within a relative 2^-51 of the minimum (or both are tiny); such lanes, rare
// on any data but exact ties of a later centre, are settled by the
// reference's search, as are the lanes TakeSums marks. With AVX-512 the test
// is on the bit patterns: two sums whose square roots round equal lie at
// most 2 units in the last place apart (subnormal ones too), so a distance
// of 8 or less between the other centres' smallest and the minimum marks
// the lane; the other lanes' minimum is strictly smaller than every other
// sum, so the compare that found it found the reference's first strict
// minimum.
// rowOf(c): the row of lane c's case, asked for only for the lanes settled
// by the reference's search.
template <class RowOf>
__attribute__((always_inline)) inline void FinishBlock(const CLanes& lanes, RowOf rowOf,
                                                       int32_t j0, int32_t lanesUsed, const double* centres,
                                                       int32_t nvars, int32_t k, int32_t* nearest,
                                                       double* distance, double* other) {
  const Vec m = lanes.min;
#if KERNEL_WIDTH == 8
  const unsigned anyDoubtful =
      _mm512_cmple_epu64_mask(_mm512_sub_epi64((__m512i)lanes.other, (__m512i)m), _mm512_set1_epi64(8)) |
      lanes.notANumber;
#else
  const Vec near = m < 0x1p-1000 ? (Vec{} + 0x1p-990) : m * (1.0 + 0x1p-49);
  const auto doubtful = lanes.other <= near;
  const unsigned anyDoubtful = static_cast<unsigned>(KERNEL_MASK_BITS(doubtful));
#endif
  const Vec root = KERNEL_SQRT(m);
  const Vec otherRoot = other != nullptr ? KERNEL_SQRT(lanes.other) : Vec{};
  if (lanesUsed == kWidth) {
    const Index chosen = __builtin_convertvector(lanes.index, Index);
    std::memcpy(nearest + j0, &chosen, sizeof chosen);
    Store(distance + j0, root);
    if (other != nullptr) Store(other + j0, otherRoot);
  } else {
    for (int c = 0; c < lanesUsed; ++c) {
      nearest[j0 + c] = static_cast<int32_t>(lanes.index[c]);
      distance[j0 + c] = root[c];
      if (other != nullptr) other[j0 + c] = otherRoot[c];
    }
  }
  if (anyDoubtful == 0) return;
  for (int c = 0; c < lanesUsed; ++c) {
    if (((anyDoubtful >> c) & 1) == 0) continue;
    double second = 0.0;
    ScalarSearch(rowOf(c), centres, nvars, k, nearest[j0 + c], distance[j0 + c], second);
    if (other != nullptr) other[j0 + c] = second;
  }
}

// The rows of the block of cases j0.. (lanes past the last case repeat it;
// their results are not written); returns how many lanes hold cases.
__attribute__((always_inline)) inline int32_t BlockRows(const double* data, int32_t nvars, const int32_t* cases,
                                                        int32_t first, int32_t count, int32_t j0,
                                                        const double** rows) {
  const int32_t lanesUsed = count - j0 < kWidth ? count - j0 : kWidth;
  for (int c = 0; c < kWidth; ++c) {
    const int32_t j = j0 + (c < lanesUsed ? c : lanesUsed - 1);
    const int64_t row = cases != nullptr ? cases[j] : first + j;
    rows[c] = data + row * nvars;
  }
  return lanesUsed;
}

#if KERNEL_WIDTH == 8
// The search with the centres in lanes (centreLanes as SearchCentreLanes
// reads it), block after block, each block's sums accumulated while the
// previous block's are taken and written: the additions of one block and
// the shuffles and comparisons of the other are independent, so that the
// adders stay busy.
template <int G>
void SearchBlocksCentreLanes(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                             int32_t count, const double* centres, const double* centreLanes,
                             int32_t k, int32_t* nearest, double* distance, double* other) {
  const double* rows[8];
  const double* previousRows[8];
  Vec previous[8];
  int32_t previousJ0 = -1, previousUsed = 0;
  const int32_t half = nvars / 2;
  for (int32_t j0 = 0;; j0 += 8) {
    const bool more = j0 < count;
    int32_t lanesUsed = 0;
    Vec acc[8];
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) acc[c] = Vec{};
    if (more) {
      lanesUsed = BlockRows(data, nvars, cases, first, count, j0, rows);
      for (int32_t v = 0; v < half; ++v) AddCentreLaneSquares(acc, rows, centreLanes, v);
    }
    if (previousJ0 >= 0) {
      Vec sums[8];
      Transpose8(previous, sums);
      CLanes lanes;
      TakeSums<G>(lanes, sums, 0);
      FinishBlock(lanes, [&](int c) { return previousRows[c]; }, previousJ0, previousUsed, centres, nvars, k, nearest, distance, other);
    }
    if (!more) break;
    for (int32_t v = half; v < nvars; ++v) AddCentreLaneSquares(acc, rows, centreLanes, v);
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
      previous[c] = acc[c];
      previousRows[c] = rows[c];
    }
    previousJ0 = j0;
    previousUsed = lanesUsed;
  }
}

// The search of consecutive cases from the values in blocks of 8 (blocked,
// from the block of case first, a multiple of 8), up to 8 centres (value v
// of centre g at centreLanes[v * 8 + g], broadcast from there): each block's
// sums (one vector per centre, lane c: case c) accumulated while the
// previous block's are taken and written, as above, with no transposition.
// The rows of the block of consecutive cases j0.. are not read by the
// search from the blocked copy but by the group sums that follow it: asked
// for now, while the adders are busy, they are at hand then.
__attribute__((always_inline)) inline void PrefetchRows(const double* data, int32_t nvars, int32_t first,
                                                        int32_t count, int32_t j0) {
  const double* rows = data + static_cast<int64_t>(first + j0) * nvars;
  const int32_t values = (count - j0 < 8 ? count - j0 : 8) * nvars;
  for (int32_t o = 0; o < values; o += 8) __builtin_prefetch(rows + o);
}

template <int G>
__attribute__((always_inline)) inline void AddBlockSquares(Vec* acc, const double* values,
                                                           const double* centreLanes, int32_t v) {
  const Vec x = Load(values + static_cast<int64_t>(v) * 8);
#pragma GCC unroll 8
  for (int j = 0; j < G; ++j) {
    const Vec d = x - centreLanes[static_cast<int64_t>(v) * 8 + j];
    acc[j] = acc[j] + d * d;
  }
}

template <int G>
void SearchBlocksLaidOut(const double* data, int32_t nvars, int32_t first, int32_t count,
                         const double* centres, const double* centreLanes, const double* blocked,
                         int32_t k, int32_t* nearest, double* distance, double* other) {
  Vec previous[G] = {};
  int32_t previousJ0 = -1;
  const int32_t half = nvars / 2;
  for (int32_t j0 = 0;; j0 += 8) {
    const bool more = j0 < count;
    const double* values = blocked;
    Vec acc[G];
#pragma GCC unroll 8
    for (int j = 0; j < G; ++j) acc[j] = Vec{};
    if (more) {
      values = blocked + static_cast<int64_t>(first + j0) * nvars;
      PrefetchRows(data, nvars, first, count, j0);
      for (int32_t v = 0; v < half; ++v) AddBlockSquares<G>(acc, values, centreLanes, v);
    }
    if (previousJ0 >= 0) {
      CLanes lanes;
      TakeSums<G>(lanes, previous, 0);
      const int32_t used = count - previousJ0 < 8 ? count - previousJ0 : 8;
      const auto rowOf = [&](int c) { return data + static_cast<int64_t>(first + previousJ0 + c) * nvars; };
      FinishBlock(lanes, rowOf, previousJ0, used, centres, nvars, k, nearest, distance, other);
    }
    if (!more) break;
    for (int32_t v = half; v < nvars; ++v) AddBlockSquares<G>(acc, values, centreLanes, v);
#pragma GCC unroll 8
    for (int j = 0; j < G; ++j) previous[j] = acc[j];
    previousJ0 = j0;
  }
}

// Calls f(std::integral_constant<int, k>{}) when kLow <= k <= kHigh, so that
// f can pick the search made for that many centres; false for any other k.
template <int kLow, int kHigh, class F>
bool WithCentreCount(int32_t k, F&& f) {
  if constexpr (kLow > kHigh) {
    return false;
  } else {
    if (k == kLow) {
      f(std::integral_constant<int, kLow>{});
      return true;
    }
    return WithCentreCount<kLow + 1, kHigh>(k, f);
  }
}
#endif

}  // namespace

// Nearest centre of count cases: case j is row cases[j] of data (row i at
// data + i * nvars), or row first + j when cases is null. Centre g's values
// at centres + g * nvars. Writes, indexed by j, the reference's choice, its
// distance, and the smallest distance of the other centres (infinity when
// k == 1; not written when other is null). blocked: null, or the values in
// blocks of 8 cases (CCaseMatrix::Blocked). REQUIRES: k >= 1, count >= 0.
void KERNEL_SEARCH(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                   int32_t count, const double* centres, int32_t k, int32_t* nearest,
                   double* distance, double* other, const double* blocked) {
  double block[kWidth * kMaxLaidOutVariables];
  const bool laidOut = nvars <= kMaxLaidOutVariables;
#if KERNEL_WIDTH == 8
  // From 3 to 8 centres the centres go in lanes (the block holds them lane
  // by lane); fewer leave too many lanes idle, more need several vectors.
  const bool fromBlocks = blocked != nullptr && cases == nullptr && first % 8 == 0 && laidOut;
  const bool centreLanes = laidOut && k >= 3 && k <= 8;
  if (centreLanes || (fromBlocks && k <= 8))
    for (int32_t v = 0; v < nvars; ++v)
      for (int g = 0; g < 8; ++g) block[v * 8 + g] = g < k ? centres[static_cast<int64_t>(g) * nvars + v] : 0.0;
  // A stretch of consecutive cases from a block boundary reads the values
  // already laid out lane by lane in blocked (see CCaseMatrix::Blocked),
  // with no transposition: faster than the centres in lanes for every k.
  if (fromBlocks) {
    if (WithCentreCount<1, 8>(k, [&](auto g) {
          SearchBlocksLaidOut<g()>(data, nvars, first, count, centres, block, blocked, k, nearest, distance, other);
        }))
      return;
    for (int32_t j0 = 0; j0 < count; j0 += 8) {
      const double* rows[8];
      const int32_t lanesUsed = BlockRows(data, nvars, cases, first, count, j0, rows);
      const double* values = blocked + static_cast<int64_t>(first + j0) * nvars;
      PrefetchRows(data, nvars, first, count, j0);
      CLanes lanes{};
      SearchLanes<kLaidOut>(lanes, values, rows, centres, nvars, k);
      FinishBlock(lanes, [&](int c) { return rows[c]; }, j0, lanesUsed, centres, nvars, k, nearest, distance, other);
    }
    return;
  }
#else
  (void)blocked;
#endif
#if KERNEL_WIDTH == 8
  if (centreLanes) {
    WithCentreCount<3, 8>(k, [&](auto g) {
      SearchBlocksCentreLanes<g()>(data, nvars, cases, first, count, centres, block, k, nearest, distance, other);
    });
    return;
  }
#endif
  for (int32_t j0 = 0; j0 < count; j0 += kWidth) {
    const double* rows[kWidth];
    const int32_t lanesUsed = BlockRows(data, nvars, cases, first, count, j0, rows);
    CLanes lanes{};
    if (laidOut) {
      LayOut(rows, nvars, block);
      SearchLanes<kLaidOut>(lanes, block, rows, centres, nvars, k);
    } else {
      SearchLanes<kGathered>(lanes, block, rows, centres, nvars, k);
    }
    FinishBlock(lanes, [&](int c) { return rows[c]; }, j0, lanesUsed, centres, nvars, k, nearest, distance, other);
  }
}

namespace {

// For every set of lanes (bit c: lane c), the list of its lanes in order.
struct CLaneLists {
  int32_t list[1 << kWidth][kWidth];
};
constexpr CLaneLists MakeLaneLists() {
  CLaneLists lists{};
  for (int m = 0; m < (1 << kWidth); ++m) {
    int n = 0;
    for (int c = 0; c < kWidth; ++c)
      if ((m >> c) & 1) lists.list[m][n++] = c;
  }
  return lists;
}
constexpr CLaneLists kLaneLists = MakeLaneLists();

// The bounds as kept (CPassBounds::KeptUpper and KeptLower) lane by lane,
// before their conversion: an upper bound y * (1 + 2^-23) + 2^-149; a lower
// bound y * (1 - 2^-23) - 2^-149 raised to 0 and lowered to the largest
// float (each a compare that keeps a not-a-number as it is).
inline Vec KeptUpperLanes(Vec y) { return y * (1.0 + 0x1p-23) + 0x1p-149; }
inline Vec KeptLowerLanes(Vec y) {
  const Vec below = y * (1.0 - 0x1p-23) - 0x1p-149;
  const Vec largest = Vec{} + 0x1.fffffep127;
  return KERNEL_MAX(Vec{}, KERNEL_MIN(largest, below));
}
inline float KeptUpperOne(double y) { return static_cast<float>(y * (1.0 + 0x1p-23) + 0x1p-149); }
inline float KeptLowerOne(double y) {
  const double below = y * (1.0 - 0x1p-23) - 0x1p-149;
  const double capped = 0x1.fffffep127 < below ? 0x1.fffffep127 : below;
  return static_cast<float>(0.0 > capped ? 0.0 : capped);
}

// The whole vectors of KERNEL_BOUNDS, from j0 = 0: returns the cases done
// and adds the listed ones to nd. The per-centre figures are picked lane by
// lane from kVectors vectors each (1: k <= kWidth, 2: k <= 2 kWidth), else
// (kVectors 0) gathered.
template <int kVectors>
int32_t MoveBoundLanes(int32_t count, const int32_t* group, float* upper, float* lower,
                       const double* move, const double* moveOther, const double* separation,
                       int32_t k, const double* factors, int32_t* doubtful, int32_t& nd) {
  const Vec up = Vec{} + (1.0 + 0x1p-50), down = Vec{} + (1.0 - 0x1p-50);
  const double upperFactor = factors[0], lowerFactor = factors[1], term = factors[2];
  Vec moves[2] = {}, others[2] = {}, apart[2] = {};
  if (kVectors > 0)
    for (int32_t g = 0; g < k; ++g) {
      moves[g / kWidth][g % kWidth] = move[g];
      others[g / kWidth][g % kWidth] = moveOther[g];
      apart[g / kWidth][g % kWidth] = separation[g];
    }
  auto pick = [&](const Vec* inRegisters, const double* table, IVec a) {
    if constexpr (kVectors == 1) {
      return Shuffle(inRegisters[0], a);
    } else if constexpr (kVectors == 2) {
      return Shuffle(inRegisters[0], inRegisters[1], a);
    } else {
      return Vec(KERNEL_GATHER(table, a));
    }
  };
  int32_t j0 = 0;
  for (; j0 + kWidth <= count; j0 += kWidth) {
    Index groups;
    std::memcpy(&groups, group + j0, sizeof groups);
    const IVec a = __builtin_convertvector(groups, IVec);
    const Vec ownMove = pick(moves, move, a);
    const Vec otherMove = pick(others, moveOther, a);
    const Vec ownApart = pick(apart, separation, a);
    const Vec u = (Vec(KERNEL_LOAD_KEPT(upper + j0)) + ownMove) * up;
    const Vec l0 = Vec(KERNEL_LOAD_KEPT(lower + j0)) - otherMove;
    // CPassBounds::Down rounds a negative difference away from 0; here it
    // is only made smaller in magnitude, which changes nothing: a negative
    // lower bound certifies nothing and is kept as 0 either way.
    const Vec l = l0 * down;
    const Vec s0 = ownApart - u;
    const Vec s = s0 * down;
    const Vec low = KERNEL_MAX(s, l);  // s > l ? s : l
    KERNEL_STORE_KEPT(upper + j0, KeptUpperLanes(u));
    KERNEL_STORE_KEPT(lower + j0, KeptLowerLanes(low));
    const auto certified = u * upperFactor + term < low * lowerFactor - term;
    // The lanes not certified, compressed through a table of lane lists:
    // one store of kWidth indices, then nd moves past the listed ones.
    const unsigned missed = ~static_cast<unsigned>(KERNEL_MASK_BITS(certified)) & ((1u << kWidth) - 1);
    Index listed;
    std::memcpy(&listed, kLaneLists.list[missed], sizeof listed);
    listed = listed + j0;
    std::memcpy(doubtful + nd, &listed, sizeof listed);
    nd += __builtin_popcount(missed);
  }
  return j0;
}

}  // namespace

// Moves the distance bounds of count cases (case j's group group[j], its
// bounds upper[j] and lower[j], kept as floats) by the centres' moves as
// CPassBounds describes, stores them as kept, and lists in doubtful the j
// whose moved bounds (before they are kept) no longer certify their group;
// returns how many. Per centre g: move[g] bounds its move, moveOther[g]
// every other centre's, separation[g] the exact distance to the nearest
// other centre from below. factors: the certification's upper and lower
// factors and its absolute term. doubtful has room for count + kWidth
// entries.
int32_t KERNEL_BOUNDS(int32_t count, const int32_t* group, float* upper, float* lower,
                      const double* move, const double* moveOther, const double* separation,
                      int32_t k, const double* factors, int32_t* doubtful) {
  const double up = 1.0 + 0x1p-50, downPositive = 1.0 - 0x1p-50, downNegative = 1.0 + 0x1p-50;
  const double upperFactor = factors[0], lowerFactor = factors[1], term = factors[2];
  int32_t nd = 0;
  int32_t j0 = 0;
  if (k <= kWidth)
    j0 = MoveBoundLanes<1>(count, group, upper, lower, move, moveOther, separation, k, factors,
                           doubtful, nd);
  else if (k <= 2 * kWidth)
    j0 = MoveBoundLanes<2>(count, group, upper, lower, move, moveOther, separation, k, factors,
                           doubtful, nd);
  else
    j0 = MoveBoundLanes<0>(count, group, upper, lower, move, moveOther, separation, k, factors,
                           doubtful, nd);
  for (int32_t j = j0; j < count; ++j) {
    const int32_t a = group[j];
    const double u = (static_cast<double>(upper[j]) + move[a]) * up;
    const double l0 = static_cast<double>(lower[j]) - moveOther[a];
    const double l = l0 * (l0 > 0.0 ? downPositive : downNegative);
    const double s0 = separation[a] - u;
    const double s = s0 * (s0 > 0.0 ? downPositive : downNegative);
    const double low = s > l ? s : l;
    upper[j] = KeptUpperOne(u);
    lower[j] = KeptLowerOne(low);
    doubtful[nd] = j;
    nd += !(u * upperFactor + term < low * lowerFactor - term);
  }
  return nd;
}

// The bounds of count cases from their computed distances, as kept:
// upper[j] the kept UpperFrom(distance[j]), lower[j] the kept
// LowerFrom(other[j]) (CPassBounds), with factors {the factor of UpperFrom,
// that of LowerFrom, their absolute term}.
void KERNEL_KEEP(int32_t count, const double* distance, const double* other, const double* factors,
                 float* upper, float* lower) {
  const double upperFrom = factors[0], lowerFrom = factors[1], term = factors[2];
  int32_t j = 0;
  for (; j + kWidth <= count; j += kWidth) {
    KERNEL_STORE_KEPT(upper + j, KeptUpperLanes(Load(distance + j) * upperFrom + term));
    KERNEL_STORE_KEPT(lower + j, KeptLowerLanes(Load(other + j) * lowerFrom - term));
  }
  for (; j < count; ++j) {
    upper[j] = KeptUpperOne(distance[j] * upperFrom + term);
    lower[j] = KeptLowerOne(other[j] * lowerFrom - term);
  }
}

// The distance of count cases to one centre each: case j is row cases[j] of
// data, its centre centres + own[j] * nvars; distance[j] the reference's
// square root of the running sum. REQUIRES: count >= 0.
void KERNEL_OWN(const double* data, int32_t nvars, const int32_t* cases, int32_t count,
                const int32_t* own, const double* centres, double* distance) {
  for (int32_t j0 = 0; j0 < count; j0 += kWidth) {
    const int32_t lanesUsed = count - j0 < kWidth ? count - j0 : kWidth;
    const double* rows[kWidth];
    const double* mine[kWidth];
    for (int c = 0; c < kWidth; ++c) {
      const int32_t j = j0 + (c < lanesUsed ? c : lanesUsed - 1);
      rows[c] = data + static_cast<int64_t>(cases[j]) * nvars;
      mine[c] = centres + static_cast<int64_t>(own[j]) * nvars;
    }
    Vec acc = Vec{};
    int32_t v = 0;
    for (; v + kWidth <= nvars; v += kWidth) {
      Vec x[kWidth], c[kWidth];
      TransposeChunk(rows, v, x);
      TransposeChunk(mine, v, c);
      for (int w = 0; w < kWidth; ++w) {
        const Vec d = x[w] - c[w];
        acc = acc + d * d;
      }
    }
    for (; v < nvars; ++v) {
      const Vec d = Gather(rows, v) - Gather(mine, v);
      acc = acc + d * d;
    }
    const Vec root = KERNEL_SQRT(acc);
    if (lanesUsed == kWidth) {
      Store(distance + j0, root);
    } else {
      for (int c = 0; c < lanesUsed; ++c) distance[j0 + c] = root[c];
    }
  }
}

namespace {

// Adds the rows one by one, each to its group's sums.
void AddRowsOneByOne(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                     int32_t count, const int32_t* target, double* sums, int32_t stride,
                     int32_t* counts) {
  typedef double V8 __attribute__((vector_size(8 * sizeof(double))));
  typedef double V4 __attribute__((vector_size(4 * sizeof(double))));
  typedef double V2 __attribute__((vector_size(2 * sizeof(double))));
  for (int32_t j = 0; j < count; ++j) {
    const double* x = data + static_cast<int64_t>(cases != nullptr ? cases[j] : first + j) * nvars;
    const int32_t g = target[j];
    if (g < 0) continue;
    double* t = sums + static_cast<int64_t>(g) * stride;
    int32_t v = 0;
    for (; v + 8 <= nvars; v += 8) {
      V8 a, b;
      std::memcpy(&a, t + v, sizeof a);
      std::memcpy(&b, x + v, sizeof b);
      a = a + b;
      std::memcpy(t + v, &a, sizeof a);
    }
    if (v + 4 <= nvars) {
      V4 a, b;
      std::memcpy(&a, t + v, sizeof a);
      std::memcpy(&b, x + v, sizeof b);
      a = a + b;
      std::memcpy(t + v, &a, sizeof a);
      v += 4;
    }
    if (v + 2 <= nvars) {
      V2 a, b;
      std::memcpy(&a, t + v, sizeof a);
      std::memcpy(&b, x + v, sizeof b);
      a = a + b;
      std::memcpy(t + v, &a, sizeof a);
      v += 2;
    }
    if (v < nvars) t[v] += x[v];
    ++counts[g];
  }
}

#if KERNEL_WIDTH == 8
// Groups whose rows the AVX-512 sums take apart (more go one by one), and
// the cases taken apart at a time.
constexpr int32_t kSortedGroups = 16;
constexpr int32_t kSortedCases = 512;

// One group's sums of at most 16 values, in two vectors kept in registers
// while its listed rows are added. From 8 values on: the first 8, and the
// last kHigh (2, 4 or 8: the fewest that reach past the eighth), which may
// overlap the first 8 (their lanes then hold the same sums), so that every
// load lies within the row and needs no mask. Below 8 values (kHigh == 0):
// the first ones, masked.
template <int kHigh>
struct CRowSums {
  typedef double High __attribute__((vector_size((kHigh > 0 ? kHigh : 1) * sizeof(double))));
  __m512d low;
  High high;
};

template <int kHigh>
inline CRowSums<kHigh> LoadSums(const double* t, int32_t nvars, __mmask8 lowMask) {
  CRowSums<kHigh> s;
  if constexpr (kHigh == 0) {
    s.low = _mm512_maskz_loadu_pd(lowMask, t);
  } else {
    s.low = _mm512_loadu_pd(t);
    std::memcpy(&s.high, t + nvars - kHigh, sizeof s.high);
  }
  return s;
}

// Stores the sums of values 0..nvars-1 (the high vector's from value 8 on).
template <int kHigh>
inline void StoreSums(double* t, int32_t nvars, __mmask8 lowMask, const CRowSums<kHigh>& s) {
  _mm512_mask_storeu_pd(t, lowMask, s.low);
  if constexpr (kHigh > 0)
    for (int32_t v = 8; v < nvars; ++v) t[v] = s.high[v - (nvars - kHigh)];
}

template <int kHigh>
__attribute__((always_inline)) inline void AddRow(CRowSums<kHigh>& s, const double* row, int32_t nvars,
                                                  __mmask8 lowMask) {
  if constexpr (kHigh == 0) {
    s.low = _mm512_add_pd(s.low, _mm512_maskz_loadu_pd(lowMask, row));
  } else {
    s.low = _mm512_add_pd(s.low, _mm512_loadu_pd(row));
    typename CRowSums<kHigh>::High x;
    std::memcpy(&x, row + nvars - kHigh, sizeof x);
    s.high = s.high + x;
  }
}

// Adds the listed rows (row numbers in case order) of groups a and b to
// their sums ta and tb, the two groups' additions interleaved; ta == tb with
// nb == 0 takes one group alone.
template <int kHigh>
void AddListedRows(const double* data, int32_t nvars, __mmask8 lowMask, const int32_t* la, int32_t na,
                   double* ta, const int32_t* lb, int32_t nb, double* tb) {
  CRowSums<kHigh> a = LoadSums<kHigh>(ta, nvars, lowMask), b = LoadSums<kHigh>(tb, nvars, lowMask);
  const int32_t both = na < nb ? na : nb;
  int32_t i = 0;
  for (; i < both; ++i) {
    AddRow<kHigh>(a, data + static_cast<int64_t>(la[i]) * nvars, nvars, lowMask);
    AddRow<kHigh>(b, data + static_cast<int64_t>(lb[i]) * nvars, nvars, lowMask);
  }
  for (int32_t r = i; r < na; ++r) AddRow<kHigh>(a, data + static_cast<int64_t>(la[r]) * nvars, nvars, lowMask);
  for (int32_t r = i; r < nb; ++r) AddRow<kHigh>(b, data + static_cast<int64_t>(lb[r]) * nvars, nvars, lowMask);
  // b first: when both are one group (b's list empty), a's sums stay.
  StoreSums<kHigh>(tb, nvars, lowMask, b);
  StoreSums<kHigh>(ta, nvars, lowMask, a);
}
#endif

}  // namespace

// Adds row cases[j] (or first + j when cases is null) of data, j = 0..count-1
// in order, to the sums of group target[j] (sums + g * stride) and counts it
// there; each value's sum is the same as adding them one by one.
void KERNEL_ADD_ROWS(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                     int32_t count, const int32_t* target, double* sums, int32_t stride,
                     int32_t* counts) {
#if KERNEL_WIDTH == 8
  // Up to 16 values a row and 16 groups: the cases of a stretch are listed
  // group by group (vector compares and compressions keep their order), then
  // each group's rows are added in registers. A row added to the sums in
  // memory one after another would wait for the store of the last row of its
  // group, and the loads of the sums could not run ahead of those stores.
  if (nvars <= 16) {
    const __mmask8 lowMask = static_cast<__mmask8>(nvars >= 8 ? 0xFF : (1u << nvars) - 1);
    alignas(64) int32_t listed[kSortedGroups][kSortedCases + 16];
    for (int32_t j0 = 0; j0 < count; j0 += kSortedCases) {
      const int32_t n = count - j0 < kSortedCases ? count - j0 : kSortedCases;
      int32_t highest = 0;
      for (int32_t j = 0; j < n; ++j) highest = target[j0 + j] > highest ? target[j0 + j] : highest;
      if (highest >= kSortedGroups) {
        AddRowsOneByOne(data, nvars, cases == nullptr ? nullptr : cases + j0, first + j0, n, target + j0,
                        sums, stride, counts);
        continue;
      }
      const int32_t groups = highest + 1;
      int32_t length[kSortedGroups] = {};
      const __m512i step = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
      for (int32_t j = 0; j < n; j += 16) {
        const __mmask16 valid = static_cast<__mmask16>(n - j >= 16 ? 0xFFFF : (1u << (n - j)) - 1);
        const __m512i groupOf = _mm512_maskz_loadu_epi32(valid, target + j0 + j);
        const __m512i row = cases != nullptr ? _mm512_maskz_loadu_epi32(valid, cases + j0 + j)
                                             : _mm512_add_epi32(_mm512_set1_epi32(first + j0 + j), step);
        for (int32_t g = 0; g < groups; ++g) {
          const __mmask16 mine = _mm512_mask_cmpeq_epi32_mask(valid, groupOf, _mm512_set1_epi32(g));
          _mm512_storeu_si512(listed[g] + length[g], _mm512_maskz_compress_epi32(mine, row));
          length[g] += __builtin_popcount(mine);
        }
      }
      for (int32_t g = 0; g < groups; g += 2) {
        // An odd last group goes with an empty list and its own sums.
        const int32_t h = g + 1 < groups ? g + 1 : g;
        const int32_t nh = g + 1 < groups ? length[h] : 0;
        double* ta = sums + static_cast<int64_t>(g) * stride;
        double* tb = sums + static_cast<int64_t>(h) * stride;
        if (nvars < 8)
          AddListedRows<0>(data, nvars, lowMask, listed[g], length[g], ta, listed[h], nh, tb);
        else if (nvars <= 10)
          AddListedRows<2>(data, nvars, lowMask, listed[g], length[g], ta, listed[h], nh, tb);
        else if (nvars <= 12)
          AddListedRows<4>(data, nvars, lowMask, listed[g], length[g], ta, listed[h], nh, tb);
        else
          AddListedRows<8>(data, nvars, lowMask, listed[g], length[g], ta, listed[h], nh, tb);
        counts[g] += length[g];
        if (h != g) counts[h] += nh;
      }
    }
    return;
  }
#endif
  AddRowsOneByOne(data, nvars, cases, first, count, target, sums, stride, counts);
}
