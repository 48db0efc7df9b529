// Whole ensemble estimations through the sparse consensus path against the
// reference path (the lite k-means runner on dense indicator cases): the same
// window calls (report pieces with their progress, status lines, polls), the
// same result code and error text, memberships, means and stored ensemble.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/random_generator.h"
#include "kmeans/start_strategy.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/recording_window.h"

namespace {

struct CConfiguration {
  const char* name;
  uint32_t dataSeed;
  int32_t numCases;
  int32_t distinctCases;  // the cases repeat this many points (0: all differ)
  // Base runs as (kind, groups, start or linkage); empty: a custom ensemble
  // of customGroups solutions, each case a copy of one of customDistinct
  // patterns.
  std::vector<CEnsembleRun> runs;
  std::vector<int32_t> customGroups;
  int32_t customDistinct;
  int32_t minGroups, maxGroups, seed;
  int cancelAtPoll;          // -1: a poll drawn from the data seed
  bool rarePattern = false;  // the last custom pattern for the first case only
};

struct COutcome {
  int32_t code = 0;
  std::wstring error;
  std::vector<CRecordingWindow::CCall> calls;
  int polls = 0;
  std::vector<std::vector<int32_t>> memberships;
  std::vector<std::vector<double>> means;  // and each k's reproducibility
  std::vector<int32_t> ensembleInfo;
};

void Fill(CEnsembleEngineImpl& engine, const CConfiguration& config) {
  CMTRandomGenerator random;
  random.Seed(config.dataSeed);
  engine.SetVariableLabels({L"x", L"y", L"z"});
  // Points on a small integer grid, so that cases and distances tie.
  const int32_t distinct = config.distinctCases > 0 ? config.distinctCases : config.numCases;
  std::vector<TVector<double>> points;
  for (int32_t i = 0; i < distinct; ++i)
    points.push_back(Values(
        {static_cast<double>(random.NextBelow(6)), static_cast<double>(random.NextBelow(4)), 2.0}));
  // customDistinct different patterns (fewer when the groups allow fewer).
  std::vector<std::vector<int32_t>> patterns;
  for (int32_t attempt = 0; attempt < 1000 && patterns.size() < size_t(config.customDistinct);
       ++attempt) {
    std::vector<int32_t> ids;
    for (int32_t g : config.customGroups)
      ids.push_back(1 + static_cast<int32_t>(random.NextBelow(g)));
    bool known = false;
    for (const auto& p : patterns) known = known || p == ids;
    if (!known) patterns.push_back(ids);
  }
  TVector<int32_t> groups(static_cast<int32_t>(config.customGroups.size()));
  for (int32_t s = 0; s < groups.Size(); ++s) groups[s] = config.customGroups[s];
  engine.SetCustomEnsembleInfo(groups);
  for (int32_t c = 0; c < config.numCases; ++c) {
    engine.AddCase(100 + c, points[random.NextBelow(static_cast<uint32_t>(distinct))]);
    if (!patterns.empty()) {
      const uint32_t common = static_cast<uint32_t>(patterns.size()) - (config.rarePattern ? 1 : 0);
      const std::vector<int32_t>& ids =
          config.rarePattern && c == 0 ? patterns.back() : patterns[random.NextBelow(common)];
      TVector<int32_t> row(static_cast<int32_t>(ids.size()));
      for (int32_t s = 0; s < row.Size(); ++s) row[s] = ids[s];
      engine.AddCustomEnsembleCase(100 + c, row);
    }
  }
  for (const CEnsembleRun& run : config.runs) {
    if (run.kind == EEnsembleRunKind::kKMeans)
      engine.AddKMeansRun(run.numGroups, run.startStrategy);
    else
      engine.AddHierarchicalRun(run.numGroups, run.linkage);
  }
  engine.SetParameters({.minGroups = config.minGroups,
                        .maxGroups = config.maxGroups,
                        .customEnsemble = config.runs.empty(),
                        .randomSeed = config.seed,
                        .tabulateAllSolutions = true});
}

COutcome Estimate(const CConfiguration& config, bool reference, int cancelAtPoll,
                  int32_t threads = 1) {
  CEnsembleEngineImpl engine;
  const CFixedClock clock(1700004321);
  engine.SetClock(&clock);
  engine.SetReferenceMode(reference);
  engine.SetThreadCount(threads);
  Fill(engine, config);
  CRecordingWindow window;
  window.CancelAtPoll(cancelAtPoll);
  COutcome outcome;
  outcome.code = engine.Estimate(&window, outcome.error);
  outcome.calls = window.Calls();
  outcome.polls = window.Polls();
  for (int32_t k = config.minGroups; k <= config.maxGroups; ++k) {
    if (!engine.HoldsSolution(k)) continue;
    outcome.memberships.push_back(ToStd(engine.SolutionMemberships(k)));
    std::vector<double> flat;
    const TVector<CCase> means = engine.SolutionMeans(k);
    for (int32_t g = 0; g < means.Size(); ++g)
      for (int32_t v = 0; v < means[g].NumVariables(); ++v) flat.push_back(means[g][v]);
    flat.push_back(engine.ConsensusReproducibility(k));
    outcome.means.push_back(flat);
  }
  int32_t numSolutions = 0;
  TVector<int32_t> solutionGroups, caseNumbers, caseMemberships;
  engine.GetEnsembleInfo(numSolutions, solutionGroups, caseNumbers, caseMemberships);
  outcome.ensembleInfo = ToStd(solutionGroups);
  const std::vector<int32_t> ids = ToStd(caseMemberships);
  outcome.ensembleInfo.insert(outcome.ensembleInfo.end(), ids.begin(), ids.end());
  return outcome;
}

void ExpectSameBits(const std::vector<std::vector<double>>& a,
                    const std::vector<std::vector<double>>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(a[k].size(), b[k].size());
    EXPECT_EQ(std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(double)), 0);
  }
}

void ExpectSameOutcome(const COutcome& fast, const COutcome& reference) {
  EXPECT_EQ(fast.code, reference.code);
  EXPECT_EQ(fast.error, reference.error);
  ASSERT_EQ(fast.calls.size(), reference.calls.size());
  for (size_t i = 0; i < fast.calls.size(); ++i) {
    EXPECT_EQ(fast.calls[i].kind, reference.calls[i].kind) << "call " << i;
    EXPECT_EQ(fast.calls[i].text, reference.calls[i].text) << "call " << i;
    EXPECT_EQ(fast.calls[i].progress, reference.calls[i].progress) << "call " << i;
  }
  EXPECT_EQ(fast.memberships, reference.memberships);
  ExpectSameBits(fast.means, reference.means);
  EXPECT_EQ(fast.ensembleInfo, reference.ensembleInfo);
}

CEnsembleRun KMeans(int32_t k, int32_t start) { return {EEnsembleRunKind::kKMeans, k, start, 0}; }
CEnsembleRun Hierarchical(int32_t k, int32_t linkage) { return {EEnsembleRunKind::kHierarchical, k, 0, linkage}; }

TEST(ConsensusPaths, SparseAndReferenceGiveTheSameBits) {
  // name, data seed, cases, distinct points, runs, custom groups, custom
  // patterns, minimum, maximum, seed, cancel at poll (-1: drawn), rare pattern
  const CConfiguration configurations[] = {
      {"five base runs", 11u, 100, 40,
       {KMeans(3, 0), KMeans(4, 1), KMeans(5, 2), KMeans(6, 0), Hierarchical(4, 2)}, {}, 0,
       2, 5, 7, 0},
      {"few runs, duplicated cases", 12u, 80, 6, {KMeans(2, 0), Hierarchical(3, 0)}, {}, 0,
       2, 7, 3, 0},
      {"one group retries and fails", 13u, 30, 0, {KMeans(3, 1), KMeans(3, 2)}, {}, 0,
       1, 2, 5, 0},
      {"seed 0", 14u, 60, 10, {KMeans(4, 2), Hierarchical(2, 1), KMeans(3, 0)}, {}, 0,
       2, 4, 0, 0},
      {"custom, few patterns: k beyond them retries", 15u, 40, 0, {}, {2, 3}, 4,
       2, 6, 21, 0},
      {"custom, many solutions", 16u, 100, 0, {}, {3, 2, 5, 4, 2, 3, 6, 2, 4, 3}, 40,
       2, 4, 99, 0},
      {"custom, one solution", 17u, 55, 0, {}, {5}, 5,
       3, 5, 8, 0},
      {"two cases, more groups than cases", 20u, 2, 0, {}, {2, 1}, 2,
       2, 3, 1, 0},
      // One case of 600 has a pattern of its own: a step whose samples all
      // miss it fills no replication's groups and is retried.
      {"custom, retried step then a solution", 4u, 600, 0, {}, {2, 3}, 3,
       3, 3, 4, 0, true},
      {"cancel at a drawn poll", 18u, 80, 30,
       {KMeans(3, 0), KMeans(5, 1), Hierarchical(4, 2)}, {}, 0,
       2, 5, 4, -1},
      {"custom, cancel at a drawn poll", 19u, 90, 0, {}, {4, 4, 3}, 12,
       2, 4, 6, -1},
  };

  for (const CConfiguration& config : configurations) {
    SCOPED_TRACE(config.name);
    int cancel = config.cancelAtPoll;
    if (cancel < 0) {
      // Count the polls of the whole estimation, then cancel at one of them.
      const int polls = Estimate(config, false, 0).polls;
      ASSERT_GT(polls, 1);
      CMTRandomGenerator random;
      random.Seed(config.dataSeed);
      cancel = 1 + static_cast<int>(random.NextBelow(static_cast<uint32_t>(polls)));
    }
    const COutcome reference = Estimate(config, true, cancel);
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      ExpectSameOutcome(Estimate(config, false, cancel, threads), reference);
    }
    // The configurations reach the paths they are named after.
    if (cancel > 0) {
      EXPECT_EQ(reference.code, 1);
    }
    if (config.rarePattern) {
      EXPECT_EQ(reference.code, 0);
      bool retried = false;
      for (const auto& call : reference.calls)
        retried = retried || call.text.find(L"Retrying") != std::wstring::npos;
      EXPECT_TRUE(retried);
    }
  }
}

}  // namespace
