// Whole estimations of the three engines on synthetic data without a progress
// window, timed per estimation. The data come from the engines' own generator
// with a fixed seed, so every run measures the same work.
#include <benchmark/benchmark.h>

#include <string>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/random_generator.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/start_strategy.h"

namespace {

// Width of each case vector, shared by the three benchmarks through AddSyntheticCases.
constexpr int32_t kVariables = 4;

// Cases scattered around five centres, so that the clusterings have work to do.
template <typename Engine>
void AddSyntheticCases(Engine& engine, int32_t numCases) {
  CMTRandomGenerator random;
  // Reseeding on each call gives every engine the same cases for the same count, so the 200-case
  // timings of the three engines rest on identical data.
  random.Seed(20261222u);
  for (int32_t i = 0; i < numCases; ++i) {
    TVector<double> values(kVariables);
    // The centre has the same value in all variables and cycles with the index: case 7 gets 7 % 5
    // = 2, so centre 20 and values between 16 and 24. Neighbouring clusters keep a gap of about 2.
    const double centre = 10.0 * (i % 5);
    for (int32_t v = 0; v < kVariables; ++v) values[v] = centre + random.NextUniform(-4.0, 4.0);
    engine.AddCase(i + 1, values);
  }
}

void BM_KMeansEstimate(benchmark::State& state) {
  CKMeansEngineImpl engine;
  AddSyntheticCases(engine, static_cast<int32_t>(state.range(0)));
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 8,
                        .numReplications = 10,
                        .maxIterations = 100,
                        .minGroupSize = 1,
                        .startStrategy = orvane::SS_MIXED,
                        .randomSeed = 7});
  std::wstring error;
  // Cases and parameters are set before the loop, so only Estimate is timed, repeatedly on the
  // same engine.
  for (auto _ : state) {
    if (engine.Estimate(nullptr, error) != 0) state.SkipWithError("k-means estimation failed");
  }
}
BENCHMARK(BM_KMeansEstimate)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_HierarchicalEstimate(benchmark::State& state) {
  CHierarchicalEngineImpl engine;
  AddSyntheticCases(engine, static_cast<int32_t>(state.range(0)));
  // The second benchmark argument picks the linkage, so each Args pair below must list the case
  // count first.
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 8,
                        .linkage = static_cast<int32_t>(state.range(1))});
  std::wstring error;
  for (auto _ : state) {
    if (engine.Estimate(nullptr, error) != 0) state.SkipWithError("hierarchical estimation failed");
  }
}
BENCHMARK(BM_HierarchicalEstimate)
    ->Args({200, orvane::LM_SINGLE})
    ->Args({200, orvane::LM_AVERAGE})
    ->Args({200, orvane::LM_COMPLETE})
    ->Unit(benchmark::kMillisecond);

void BM_EnsembleEstimate(benchmark::State& state) {
  CEnsembleEngineImpl engine;
  AddSyntheticCases(engine, static_cast<int32_t>(state.range(0)));
  engine.SetParameters({.minGroups = 2, .maxGroups = 6, .randomSeed = 7});
  // Four group counts times two methods give eight base runs, registered once because they are
  // setup and not part of the timing.
  for (int32_t k = 3; k <= 6; ++k) {
    engine.AddKMeansRun(k, orvane::SS_DISTANCE);
    engine.AddHierarchicalRun(k, orvane::LM_AVERAGE);
  }
  std::wstring error;
  for (auto _ : state) {
    // A nonzero return marks the benchmark as failed, so no time is reported for it.
    if (engine.Estimate(nullptr, error) != 0) state.SkipWithError("ensemble estimation failed");
  }
}
BENCHMARK(BM_EnsembleEstimate)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
