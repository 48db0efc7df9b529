// The fast k-means path: one pass of the assignment and mean update at
// 100,000 x 10 with k = 8, set against the machine's own limits measured in
// the same run (the peak rate of separate double multiplies and adds in
// registers, without FMA, and the streaming read bandwidth), and whole
// estimations at 10,000, 100,000 and 1,000,000 cases on one thread and on
// every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/matrix_pass.h"
#include "kmeans/start_strategy.h"
#include "model/case_matrix.h"

namespace {

constexpr int32_t kVariables = 10;
constexpr int32_t kBlobs = 8;

// Measured once, by the first two benchmarks, for the bound of the pass.
double peakFlopsPerSecond = 0.0;
double readBytesPerSecond = 0.0;

// Cases scattered around eight centres in ten variables.
std::vector<double> Blobs(int32_t numCases) {
  CMTRandomGenerator random;
  random.Seed(20261224u);
  std::vector<double> centres(static_cast<size_t>(kBlobs) * kVariables);
  for (double& c : centres) c = random.NextUniform(-10.0, 10.0);
  std::vector<double> values(static_cast<size_t>(numCases) * kVariables);
  for (int32_t i = 0; i < numCases; ++i)
    for (int32_t v = 0; v < kVariables; ++v)
      values[static_cast<size_t>(i) * kVariables + v] =
          centres[static_cast<size_t>(i % kBlobs) * kVariables + v] + random.NextUniform(-3.0, 3.0);
  return values;
}

// Separate multiplies and adds on 16 independent register chains of four
// doubles; the compiler may not fuse them (-ffp-contract=off).
__attribute__((target("avx2"), noinline)) double MulAddLoop(int64_t rounds) {
  typedef double V4 __attribute__((vector_size(32)));
  V4 m[8], a[8];
  for (int j = 0; j < 8; ++j) {
    m[j] = V4{1.0, 1.0, 1.0, 1.0} + j * 1e-3;
    a[j] = V4{0.0, 0.0, 0.0, 0.0} + j;
  }
  const V4 factor = V4{1.0, 1.0, 1.0, 1.0} + 1e-12;
  const V4 step = V4{1e-9, 1e-9, 1e-9, 1e-9};
  for (int64_t r = 0; r < rounds; ++r) {
    for (int j = 0; j < 8; ++j) {
      m[j] = m[j] * factor;
      a[j] = a[j] + step;
    }
    __asm__ volatile("" : "+x"(m[0]), "+x"(m[1]), "+x"(m[2]), "+x"(m[3]), "+x"(a[0]), "+x"(a[1]),
                     "+x"(a[2]), "+x"(a[3]));
  }
  double sum = 0.0;
  for (int j = 0; j < 8; ++j)
    for (int l = 0; l < 4; ++l) sum += m[j][l] + a[j][l];
  return sum;
}

// The same with eight doubles per register, where the processor has AVX-512
// (32 registers: 12 multiply and 12 add chains).
__attribute__((target("avx512f"), noinline)) double MulAddLoop512(int64_t rounds) {
  typedef double V8 __attribute__((vector_size(64)));
  V8 m[12], a[12];
  for (int j = 0; j < 12; ++j) {
    m[j] = V8{1, 1, 1, 1, 1, 1, 1, 1} + j * 1e-3;
    a[j] = V8{0, 0, 0, 0, 0, 0, 0, 0} + j;
  }
  const V8 factor = V8{1, 1, 1, 1, 1, 1, 1, 1} + 1e-12;
  const V8 step = V8{0, 0, 0, 0, 0, 0, 0, 0} + 1e-9;
  for (int64_t r = 0; r < rounds; ++r) {
    for (int j = 0; j < 12; ++j) {
      m[j] = m[j] * factor;
      a[j] = a[j] + step;
    }
    __asm__ volatile("" : "+v"(m[0]), "+v"(m[1]), "+v"(a[0]), "+v"(a[1]));
  }
  double sum = 0.0;
  for (int j = 0; j < 12; ++j)
    for (int l = 0; l < 8; ++l) sum += m[j][l] + a[j][l];
  return sum;
}

// The core's peak rate of separate multiplies and adds: the faster of the
// AVX2 and (where present) AVX-512 loops.
void BM_PeakSeparateMulAdd(benchmark::State& state) {
  const int64_t rounds = 20000000;
  const bool wide = __builtin_cpu_supports("avx512f");
  double best = 0.0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(MulAddLoop(rounds));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    best = std::max(best, static_cast<double>(rounds) * 64.0 / seconds);  // 16 ops x 4 lanes
    if (wide) {
      begin = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(MulAddLoop512(rounds));
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      best = std::max(best, static_cast<double>(rounds) * 192.0 / seconds);  // 24 ops x 8 lanes
    }
  }
  peakFlopsPerSecond = best;
  state.counters["GFLOP/s"] = peakFlopsPerSecond / 1e9;
}
BENCHMARK(BM_PeakSeparateMulAdd)->Unit(benchmark::kMillisecond)->Iterations(5);

__attribute__((target("avx2"), noinline)) double ReadAll(const double* data, size_t n) {
  typedef double V4 __attribute__((vector_size(32)));
  V4 acc[4] = {};
  for (size_t i = 0; i + 16 <= n; i += 16)
    for (int j = 0; j < 4; ++j) {
      V4 x;
      __builtin_memcpy(&x, data + i + 4 * j, sizeof x);
      acc[j] = acc[j] + x;
    }
  double sum = 0.0;
  for (int j = 0; j < 4; ++j)
    for (int l = 0; l < 4; ++l) sum += acc[j][l];
  return sum;
}

void BM_StreamingRead(benchmark::State& state) {
  const size_t n = static_cast<size_t>(1) << 25;  // 256 MiB, far beyond the caches
  std::vector<double> data(n, 1.0);
  double seconds = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadAll(data.data(), n));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ++runs;
  }
  readBytesPerSecond = static_cast<double>(n) * sizeof(double) * runs / seconds;
  state.counters["GB/s"] = readBytesPerSecond / 1e9;
}
BENCHMARK(BM_StreamingRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// One pass from fixed centres: assignment of every case and the new means.
// The bound is the larger of 3 N k V operations at the peak rate and one
// read of the N V values at the streaming bandwidth; bound_ratio is the
// pass's time over it.
void BM_KMeansPass(benchmark::State& state) {
  const int32_t n = 100000, k = kBlobs;
  const std::vector<double> values = Blobs(n);
  TVector<CCase> rows(n);
  for (int32_t i = 0; i < n; ++i) {
    TVector<double> x(kVariables);
    for (int32_t v = 0; v < kVariables; ++v) x[v] = values[static_cast<size_t>(i) * kVariables + v];
    rows[i] = CCase(i + 1, x);
  }
  CCaseMatrix data;
  data.Assign(rows, n, kVariables);
  TVector<CCase> start(k);
  for (int32_t g = 0; g < k; ++g) start[g] = CCase(g, rows[g * 997].Variables());
  CMatrixScratch scratch;
  CThreadPool pool(static_cast<int32_t>(state.range(0)));
  double seconds = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    TVector<CCase> centres = start;
    const auto begin = std::chrono::steady_clock::now();
    const IterationOutcome outcome =
        RunIterationsOnMatrix(data, centres, 0.0, 1, nullptr, scratch, &pool);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ++runs;
    benchmark::DoNotOptimize(outcome.counts[0]);
  }
  const double perPass = seconds / runs;
  if (peakFlopsPerSecond > 0 && readBytesPerSecond > 0) {
    const double bound = std::max(3.0 * n * k * kVariables / peakFlopsPerSecond,
                                  static_cast<double>(n) * kVariables * sizeof(double) / readBytesPerSecond);
    state.counters["bound_ms"] = bound * 1e3;
    state.counters["bound_ratio"] = perPass / bound;
  }
}
BENCHMARK(BM_KMeansPass)->Arg(1)->Arg(4)->Arg(15)->ArgName("threads")->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Whole estimations without a window: k = 2..8 from distance starts,
// arguments (cases, replications, threads; 0 = every core).
void BM_KMeansWholeEstimate(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> values = Blobs(n);
  CKMeansEngineImpl engine;
  engine.SetThreadCount(static_cast<int32_t>(state.range(2)));
  for (int32_t i = 0; i < n; ++i) {
    TVector<double> x(kVariables);
    for (int32_t v = 0; v < kVariables; ++v) x[v] = values[static_cast<size_t>(i) * kVariables + v];
    engine.AddCase(i + 1, x);
  }
  engine.SetParameters(2, 8, static_cast<int32_t>(state.range(1)), 100, 1, 0.0, orvane::SS_DISTANCE, 7,
                       false, false);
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
