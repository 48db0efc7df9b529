// The fast k-means path: one pass of the assignment and mean update at
// 100,000 x 10 with k = 8, set against the machine's separate multiply-add
// peak measured in the same run, and whole estimations at 10,000, 100,000
// and 1,000,000 cases on one thread and on every core. The data are blobs in
// random case order: overlapping (6 centres drawn in [-3, 3]^10, unit normal
// noise) or well separated (8 centres in [-10, 10]^10, the same noise).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/matrix_pass.h"
#include "kmeans/start_strategy.h"
#include "model/case_matrix.h"

namespace {

constexpr int32_t kVariables = 10;

// Measured once, by the first benchmark, for the bound of the pass.
double peakFlopsPerSecond = 0.0;

// Blobs in random case order, values with four decimals; overlapping or
// well separated as the file's header says.
std::vector<double> Blobs(int32_t numCases, bool overlapping) {
  std::mt19937_64 random(20270102u);
  const int32_t blobs = overlapping ? 6 : 8;
  const double spread = overlapping ? 3.0 : 10.0;
  std::uniform_real_distribution<double> centre(-spread, spread);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int32_t> pick(0, blobs - 1);
  std::vector<double> centres(static_cast<size_t>(blobs) * kVariables);
  for (double& c : centres) c = centre(random);
  std::vector<double> values(static_cast<size_t>(numCases) * kVariables);
  for (int32_t i = 0; i < numCases; ++i) {
    const int32_t b = pick(random);
    for (int32_t v = 0; v < kVariables; ++v)
      values[static_cast<size_t>(i) * kVariables + v] =
          std::round((centres[static_cast<size_t>(b) * kVariables + v] + noise(random)) * 1e4) / 1e4;
  }
  return values;
}

// The peak loops of the machine-measurement program (../shared/perf/limits.c),
// copied: 12 independent multiply chains and 12 add chains of eight doubles
// (AVX-512), or 8 + 8 of four (AVX2), every chain in a register.
__attribute__((target("avx512f"), noinline)) double MulAdd512(int64_t rounds) {
  __m512d m[12], a[12];
  for (int j = 0; j < 12; ++j) {
    m[j] = _mm512_set1_pd(1.0 + j * 1e-3);
    a[j] = _mm512_set1_pd(j);
  }
  const __m512d f = _mm512_set1_pd(1.0 + 1e-12), s = _mm512_set1_pd(1e-9);
  for (int64_t r = 0; r < rounds; ++r) {
#define STEP(j)                    \
  m[j] = _mm512_mul_pd(m[j], f);   \
  a[j] = _mm512_add_pd(a[j], s);
    STEP(0) STEP(1) STEP(2) STEP(3) STEP(4) STEP(5) STEP(6) STEP(7) STEP(8) STEP(9) STEP(10) STEP(11)
#undef STEP
  }
  __m512d t = _mm512_setzero_pd();
  for (int j = 0; j < 12; ++j) t = _mm512_add_pd(t, _mm512_add_pd(m[j], a[j]));
  double o[8];
  _mm512_storeu_pd(o, t);
  return o[0] + o[1] + o[2] + o[3] + o[4] + o[5] + o[6] + o[7];
}

__attribute__((target("avx2"), noinline)) double MulAdd256(int64_t rounds) {
  __m256d m[8], a[8];
  for (int j = 0; j < 8; ++j) {
    m[j] = _mm256_set1_pd(1.0 + j * 1e-3);
    a[j] = _mm256_set1_pd(j);
  }
  const __m256d f = _mm256_set1_pd(1.0 + 1e-12), s = _mm256_set1_pd(1e-9);
  for (int64_t r = 0; r < rounds; ++r) {
#define STEP(j)                    \
  m[j] = _mm256_mul_pd(m[j], f);   \
  a[j] = _mm256_add_pd(a[j], s);
    STEP(0) STEP(1) STEP(2) STEP(3) STEP(4) STEP(5) STEP(6) STEP(7)
#undef STEP
  }
  __m256d t = _mm256_setzero_pd();
  for (int j = 0; j < 8; ++j) t = _mm256_add_pd(t, _mm256_add_pd(m[j], a[j]));
  double o[4];
  _mm256_storeu_pd(o, t);
  return o[0] + o[1] + o[2] + o[3];
}

// The core's peak rate of separate multiplies and adds: the faster of the
// AVX2 and (where present) AVX-512 loops, best of five.
void BM_PeakSeparateMulAdd(benchmark::State& state) {
  const int64_t rounds = 50000000;
  const bool wide = __builtin_cpu_supports("avx512f");
  double best = 0.0;
  for (auto _ : state)
    for (int rep = 0; rep < 5; ++rep) {
      auto begin = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(MulAdd256(rounds));
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      best = std::max(best, static_cast<double>(rounds) * 64.0 / seconds);
      if (wide) {
        begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MulAdd512(rounds));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        best = std::max(best, static_cast<double>(rounds) * 192.0 / seconds);
      }
    }
  peakFlopsPerSecond = best;
  state.counters["GFLOP/s"] = peakFlopsPerSecond / 1e9;
}
BENCHMARK(BM_PeakSeparateMulAdd)->Unit(benchmark::kMillisecond)->Iterations(1);

// The pass benchmarks' data: 100,000 blobs as a case matrix, and the fixed
// centres every run starts from (cases 0, 997, ... 7 x 997).
constexpr int32_t kPassCases = 100000, kPassGroups = 8;
struct CPassData {
  explicit CPassData(bool overlapping) : start(kPassGroups) {
    const std::vector<double> values = Blobs(kPassCases, overlapping);
    TVector<CCase> rows(kPassCases);
    for (int32_t i = 0; i < kPassCases; ++i) {
      TVector<double> x(kVariables);
      for (int32_t v = 0; v < kVariables; ++v) x[v] = values[static_cast<size_t>(i) * kVariables + v];
      rows[i] = CCase(i + 1, x);
    }
    data.Assign(rows, kPassCases, kVariables);
    data.MakeBlocked(CCaseMatrix::kBlockedValuesInCache);
    for (int32_t g = 0; g < kPassGroups; ++g) start[g] = CCase(g, rows[g * 997].Variables());
  }
  CCaseMatrix data;
  TVector<CCase> start;
};

// One pass from fixed centres (cases 0, 997, ... 7 x 997), the search of
// every case and the new means; argument 0: threads, argument 1: 1 for the
// overlapping blobs, 0 for the separated ones. bound_ratio is the pass's
// time over 3 N k V operations at the peak rate.
void BM_KMeansPass(benchmark::State& state) {
  const int32_t n = kPassCases, k = kPassGroups;
  const CPassData pass(state.range(1) != 0);
  const CCaseMatrix& data = pass.data;
  const TVector<CCase>& start = pass.start;
  CMatrixScratch scratch;
  CThreadPool pool(static_cast<int32_t>(state.range(0)));
  double seconds = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    TVector<CCase> centres = start;
    const auto begin = std::chrono::steady_clock::now();
    const CIterationOutcome outcome =
        RunIterationsOnMatrix(data, centres, 0.0, 1, nullptr, scratch, &pool);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ++runs;
    benchmark::DoNotOptimize(outcome.counts[0]);
  }
  const double perPass = seconds / runs;
  if (peakFlopsPerSecond > 0) {
    const double bound = 3.0 * n * k * kVariables / peakFlopsPerSecond;
    state.counters["bound_ms"] = bound * 1e3;
    state.counters["bound_ratio"] = perPass / bound;
  }
}
BENCHMARK(BM_KMeansPass)
    ->ArgNames({"threads", "overlapping"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({15, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// A whole run from the same centres to convergence or 100 passes, one
// thread; per_pass_ms is its time over its passes (the later ones skip most
// searches).
void BM_KMeansRun(benchmark::State& state) {
  const CPassData pass(state.range(0) != 0);
  const CCaseMatrix& data = pass.data;
  const TVector<CCase>& start = pass.start;
  CMatrixScratch scratch;
  double seconds = 0.0;
  int64_t passes = 0;
  for (auto _ : state) {
    TVector<CCase> centres = start;
    const auto begin = std::chrono::steady_clock::now();
    const CIterationOutcome outcome =
        RunIterationsOnMatrix(data, centres, 0.0, 100, nullptr, scratch, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    passes += outcome.passes;
  }
  state.counters["passes"] = static_cast<double>(passes) / state.iterations();
  state.counters["per_pass_ms"] = seconds / passes * 1e3;
}
BENCHMARK(BM_KMeansRun)->ArgName("overlapping")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Whole estimations without a window: k = 2..8 from distance starts,
// arguments (cases, replications, threads; 0 = every core).
void BM_KMeansWholeEstimate(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> values = Blobs(n, true);
  CKMeansEngineImpl engine;
  engine.SetThreadCount(static_cast<int32_t>(state.range(2)));
  for (int32_t i = 0; i < n; ++i) {
    TVector<double> x(kVariables);
    for (int32_t v = 0; v < kVariables; ++v) x[v] = values[static_cast<size_t>(i) * kVariables + v];
    engine.AddCase(i + 1, x);
  }
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 8,
                        .numReplications = static_cast<int32_t>(state.range(1)),
                        .maxIterations = 100,
                        .minGroupSize = 1,
                        .randomSeed = 7});
  std::wstring error;
  for (auto _ : state)
    if (engine.Estimate(nullptr, error) != 0) state.SkipWithError("k-means estimation failed");
}
BENCHMARK(BM_KMeansWholeEstimate)
    ->ArgNames({"cases", "replications", "threads"})
    ->Args({10000, 10, 1})
    ->Args({10000, 10, 0})
    ->Args({100000, 30, 1})
    ->Args({100000, 30, 0})
    ->Args({1000000, 10, 1})
    ->Args({1000000, 10, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
