// One consensus step: the thirty k-means replications on the indicator cases
// of an ensemble of 30 solutions of 5 groups, and their 435 agreements, on one
// thread. The ensemble is made like the k-means solutions a consensus step
// clusters: the cases are points around five centres, and each solution
// assigns them to the nearest of five centres shifted a little, in its own
// label order. For comparison, the lite k-means runner on the dense indicator
// cases, at 10,000 cases only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "ensemble/indicator_kmeans.h"
#include "ensemble/indicator_patterns.h"
#include "foundation/random_generator.h"
#include "kmeans/kmeans_engine_lite.h"
#include "model/case.h"
#include "model/replication.h"

namespace {

constexpr int32_t kSolutions = 30;
constexpr int32_t kGroups = 5;

std::vector<TVector<int32_t>> NearestCentreEnsemble(int32_t numCases) {
  CMTRandomGenerator random;
  random.Seed(20261224u);
  std::vector<double> x(static_cast<size_t>(numCases)), y(static_cast<size_t>(numCases));
  for (int32_t c = 0; c < numCases; ++c) {
    const double angle = 2.0 * 3.14159265358979 * (c % kGroups) / kGroups;
    x[static_cast<size_t>(c)] = 4.0 * std::cos(angle) + random.NextUniform(-3.0, 3.0);
    y[static_cast<size_t>(c)] = 4.0 * std::sin(angle) + random.NextUniform(-3.0, 3.0);
  }
  std::vector<TVector<int32_t>> solutions;
  for (int32_t s = 0; s < kSolutions; ++s) {
    double cx[kGroups], cy[kGroups];
    int32_t label[kGroups];
    for (int32_t g = 0; g < kGroups; ++g) {
      const double angle = 2.0 * 3.14159265358979 * g / kGroups;
      cx[g] = 4.0 * std::cos(angle) + random.NextUniform(-0.8, 0.8);
      cy[g] = 4.0 * std::sin(angle) + random.NextUniform(-0.8, 0.8);
      label[g] = g;
    }
    for (int32_t g = kGroups - 1; g > 0; --g)
      std::swap(label[g], label[random.NextBelow(static_cast<uint32_t>(g + 1))]);
    TVector<int32_t> memberships(numCases);
    for (int32_t c = 0; c < numCases; ++c) {
      int32_t best = 0;
      double bestDistance = 1e300;
      for (int32_t g = 0; g < kGroups; ++g) {
        const double dx = x[static_cast<size_t>(c)] - cx[g], dy = y[static_cast<size_t>(c)] - cy[g];
        if (dx * dx + dy * dy < bestDistance) {
          bestDistance = dx * dx + dy * dy;
          best = g;
        }
      }
      memberships[c] = label[best];
    }
    solutions.push_back(memberships);
  }
  return solutions;
}

double Agreements(const std::vector<TVector<int32_t>>& replications) {
  double sum = 0.0;
  for (size_t a = 0; a + 1 < replications.size(); ++a)
    for (size_t b = a + 1; b < replications.size(); ++b)
      sum += SolutionAgreement(kGroups, replications[a], replications[b]);
  return sum;
}

void BM_ConsensusStep(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<TVector<int32_t>> ensemble = NearestCentreEnsemble(n);
  const std::vector<int32_t> numGroups(kSolutions, kGroups);
  const CIndicatorPatterns patterns(ensemble, numGroups);
  std::vector<TVector<int32_t>> replications(kSolutions);
  std::vector<std::vector<int32_t>> groups(kSolutions);
  for (auto _ : state) {
    CIndicatorKMeans runner(patterns);
    for (int32_t i = 0; i < kSolutions; ++i) {
      if (!runner.Run(kGroups, i % 3, 1000 + i, replications[static_cast<size_t>(i)]))
        state.SkipWithError("run failed");
      groups[static_cast<size_t>(i)] = runner.PatternGroups();
    }
    // The agreements as the consensus takes them: from the distinct patterns.
    double sum = 0.0;
    TMatrix<int32_t> table;
    table.Resize(kGroups + 1, kGroups + 1);
    for (size_t a = 0; a + 1 < groups.size(); ++a)
      for (size_t b = a + 1; b < groups.size(); ++b) {
        for (int32_t r = 0; r <= kGroups; ++r)
          for (int32_t c = 0; c <= kGroups; ++c) table(r, c) = 0;
        for (int32_t p = 0; p < patterns.NumPatterns(); ++p)
          table(groups[a][static_cast<size_t>(p)] + 1, groups[b][static_cast<size_t>(p)] + 1) +=
              patterns.Multiplicity(p);
        sum += CrossTabulationAgreement(kGroups, table, n);
      }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["patterns"] = patterns.NumPatterns();
}
BENCHMARK(BM_ConsensusStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The lite runner on the dense indicator cases: its own fast path, or with
// reference set the straightforward computation that the consensus keeps as
// its reference.
void DenseConsensusStep(benchmark::State& state, bool reference) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<TVector<int32_t>> ensemble = NearestCentreEnsemble(n);
  const int32_t t = kSolutions * kGroups;
  TVector<CCase> indicators(n);
  for (int32_t c = 0; c < n; ++c) {
    indicators[c].Reset(c + 1, t, 0.0);
    for (int32_t s = 0; s < kSolutions; ++s)
      indicators[c][s * kGroups + ensemble[static_cast<size_t>(s)][c]] = 1.0;
  }
  std::vector<TVector<int32_t>> replications(kSolutions);
  for (auto _ : state) {
    CKMeansEngineLite runner;
    runner.SetReferenceMode(reference);
    runner.SetNumVariables(t);
    runner.AddCases(indicators);
    for (int32_t i = 0; i < kSolutions; ++i) {
      if (!runner.Run(kGroups, i % 3, 1000 + i)) state.SkipWithError("run failed");
      replications[static_cast<size_t>(i)] = runner.GetMemberships();
    }
    benchmark::DoNotOptimize(Agreements(replications));
  }
}

void BM_ConsensusStepDenseLite(benchmark::State& state) { DenseConsensusStep(state, false); }
BENCHMARK(BM_ConsensusStepDenseLite)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ConsensusStepReference(benchmark::State& state) { DenseConsensusStep(state, true); }
BENCHMARK(BM_ConsensusStepReference)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
