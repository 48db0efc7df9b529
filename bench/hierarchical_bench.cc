// Hierarchical agglomerations on blobs of 10 variables, cut at 2..10 groups,
// one thread, without a progress window. The default run times 1,000 cases;
// ORVANE_BENCH_LARGE=1 adds 10,000 cases for every linkage and 50,000 for the
// average linkage (the distance between means, which keeps no matrix), the
// lite runner's pass at 10,000 cases and an ensemble whose one base run is
// hierarchical.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/random_generator.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/hierarchical_engine_lite.h"
#include "hierarchical/linkage_method.h"

namespace {

constexpr int32_t kBlobVariables = 10;

TVector<int32_t> VectorOfSix() {
  TVector<int32_t> six(1);
  six[0] = 6;
  return six;
}

// Cases around eight centres spread over the unit cube of each variable.
template <typename Engine>
void AddBlobs(Engine& engine, int32_t numCases) {
  CMTRandomGenerator random;
  random.Seed(20261224u);
  double centres[8][kBlobVariables];
  for (auto& centre : centres)
    for (double& x : centre) x = random.NextUniform(-10.0, 10.0);
  for (int32_t i = 0; i < numCases; ++i) {
    TVector<double> values(kBlobVariables);
    for (int32_t v = 0; v < kBlobVariables; ++v)
      values[v] = centres[i % 8][v] + random.NextUniform(-1.5, 1.5);
    engine.AddCase(i + 1, values);
  }
}

void BM_HierarchicalAgglomeration(benchmark::State& state) {
  CHierarchicalEngineImpl engine;
  AddBlobs(engine, static_cast<int32_t>(state.range(0)));
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 10,
                        .linkage = static_cast<int32_t>(state.range(1))});
  engine.SetThreadCount(1);
  std::wstring error;
  for (auto _ : state)
    if (engine.Estimate(nullptr, error) != 0) state.SkipWithError("hierarchical estimation failed");
}

// One lite-runner pass (the ensemble's hierarchical base run) cut at 6 groups.
void BM_HierarchicalLitePass(benchmark::State& state) {
  CHierarchicalEngineImpl source;
  AddBlobs(source, static_cast<int32_t>(state.range(0)));
  const int32_t linkage = static_cast<int32_t>(state.range(1));
  const TVector<CCase> cases = [&] {
    TVector<CCase> all(source.CaseStore().NumCases());
    for (int32_t i = 0; i < all.Size(); ++i) all[i] = source.CaseStore().Case(i);
    return all;
  }();
  for (auto _ : state) {
    CHierarchicalEngineLite lite;
    lite.SetNumVariables(kBlobVariables);
    lite.AddCases(cases);
    lite.AddRequests(linkage, VectorOfSix());
    if (!lite.GetSolution(6, linkage)) state.SkipWithError("lite pass failed");
  }
}

// An ensemble whose only base run is hierarchical (the lite runner's pass).
void BM_EnsembleOneHierarchicalRun(benchmark::State& state) {
  CEnsembleEngineImpl engine;
  AddBlobs(engine, static_cast<int32_t>(state.range(0)));
  engine.SetParameters({.minGroups = 2, .maxGroups = 4, .randomSeed = 7});
  engine.AddHierarchicalRun(6, static_cast<int32_t>(state.range(1)));
  engine.SetThreadCount(1);
  std::wstring error;
  for (auto _ : state)
    if (engine.Estimate(nullptr, error) != 0) state.SkipWithError("ensemble estimation failed");
}

const bool kRegistered = [] {
  const char* large = std::getenv("ORVANE_BENCH_LARGE");
  const bool withLarge = large != nullptr && std::string(large) == "1";
  auto* small = benchmark::RegisterBenchmark("BM_HierarchicalAgglomeration",
                                             BM_HierarchicalAgglomeration);
  small->ArgNames({"cases", "linkage"})->Unit(benchmark::kMillisecond);
  for (int32_t linkage : {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD})
    small->Args({1000, linkage});
  if (!withLarge) return true;
  auto* big = benchmark::RegisterBenchmark("BM_HierarchicalAgglomerationLarge",
                                           BM_HierarchicalAgglomeration);
  big->ArgNames({"cases", "linkage"})->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int32_t linkage : {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD})
    big->Args({10000, linkage});
  big->Args({50000, orvane::LM_AVERAGE});
  auto* lite = benchmark::RegisterBenchmark("BM_HierarchicalLitePass", BM_HierarchicalLitePass);
  lite->ArgNames({"cases", "linkage"})->Unit(benchmark::kMillisecond)->Iterations(1);
  for (int32_t linkage : {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD}) lite->Args({10000, linkage});
  benchmark::RegisterBenchmark("BM_EnsembleOneHierarchicalRun", BM_EnsembleOneHierarchicalRun)
      ->ArgNames({"cases", "linkage"})
      ->Args({10000, orvane::LM_AVERAGE})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
