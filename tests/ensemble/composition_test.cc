// Composition of the ensemble from the run list: the report entries with their
// group size rows, runs left out, runner failures and a cancel between runs.
#include "ensemble/composition.h"

#include <gtest/gtest.h>

#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "kmeans/kmeans_engine_lite.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;

// 100 cases in four tight clusters: P (50 cases) at (0, 0), Q (30) at
// (100, 0), R (15) at (0, 100) and S (5) at (0, 110). R and S lie 10 apart,
// every other pair of clusters about 100; within a cluster no two cases are
// more than 0.6 apart. The clusters are interleaved in case order.
struct CFourClusters {
  std::vector<int32_t> cluster;  // per case: 0 P, 1 Q, 2 R, 3 S
  void AddTo(CEnsembleEngineImpl& engine) {
    const int32_t sizes[4] = {50, 30, 15, 5};
    const double centres[4][2] = {{0, 0}, {100, 0}, {0, 100}, {0, 110}};
    std::vector<int32_t> ordered;
    for (int32_t c = 0; c < 4; ++c) ordered.insert(ordered.end(), sizes[c], c);
    engine.SetVariableLabels({L"x", L"y"});
    for (int32_t i = 0; i < 100; ++i) {
      const int32_t c = ordered[(i * 37) % 100];  // 37 is prime to 100: a permutation
      cluster.push_back(c);
      TVector<double> values(2);
      values[0] = centres[c][0] + (i % 5) * 0.1;
      values[1] = centres[c][1] + (i / 5 % 5) * 0.1;
      engine.AddCase(i + 1, values);
    }
  }
};

// True when solution s of info groups the cases exactly as partition does
// (same group if and only if same part).
bool SamePartition(const CEnsembleInfo& info, int32_t s, const std::vector<int32_t>& partition) {
  const int32_t n = static_cast<int32_t>(partition.size());
  const int32_t width = info.numSolutions;
  for (int32_t a = 0; a < n; ++a)
    for (int32_t b = a + 1; b < n; ++b)
      if ((info.memberships[a * width + s] == info.memberships[b * width + s]) !=
          (partition[a] == partition[b]))
        return false;
  return true;
}

TEST(Composition, ReportNames) {
  const std::vector<std::wstring> starts = {StartStrategyName(0), StartStrategyName(1),
                                            StartStrategyName(2), StartStrategyName(3),
                                            StartStrategyName(-1)};
  EXPECT_EQ(starts, (std::vector<std::wstring>{L"distance-based start", L"hierarchical-based start",
                                               L"density-based start", L"", L""}));
  const std::vector<std::wstring> linkages = {LinkageName(0), LinkageName(1), LinkageName(2),
                                              LinkageName(3), LinkageName(4)};
  EXPECT_EQ(linkages, (std::vector<std::wstring>{L"single linkage", L"average linkage",
                                                 L"complete linkage", L"Ward's linkage", L""}));
}

struct CRunRequest {
  bool kmeans;  // else hierarchical
  int32_t groups, method;
};

// The ensemble of the four clusters from runs, without consensus solutions
// (minimum above maximum), estimated with window (may be null).
void Compose(CEnsembleEngineImpl& engine, CFourClusters& data, const std::vector<CRunRequest>& runs,
             CRecordingWindow* window) {
  data.AddTo(engine);
  engine.SetParameters({.minGroups = 3, .maxGroups = 2, .randomSeed = 7});
  for (const CRunRequest& run : runs) {
    if (run.kmeans) engine.AddKMeansRun(run.groups, run.method);
    else engine.AddHierarchicalRun(run.groups, run.method);
  }
  std::wstring error;
  ASSERT_EQ(engine.Estimate(window, error), 0) << error;
}

// Each run's report entry with its group sizes, in run list order; a run
// that cannot be added is reported and left out. The window is polled after
// every run, the one left out included, and without a window the ensemble is
// the same.
TEST(Composition, RunsWithTheirSizesInListOrderAndARunLeftOut) {
  const struct {
    const char* name;
    std::vector<CRunRequest> runs;
    std::vector<std::wstring> entries;  // pieces 1 to 3, one per run
    std::vector<int32_t> groups;        // of the solutions added
    std::vector<bool> joined;           // per solution added: R and S in one group
  } cases[] = {
      {"hierarchical runs",
       {{false, 4, 1}, {false, 100, 0}, {false, 3, 2}},
       {L"\n1. Hierarchical (average linkage), 4 groups\n     50  30  15   5",
        L"\nHierarchical solution for 100 groups (single linkage) could not be added to the "
        L"ensemble because there are not enough cases.",
        L"\n3. Hierarchical (complete linkage), 3 groups\n     50  30  20"},
       {4, 3},
       {false, true}},
      // R and S lie close together: three k-means groups join them.
      {"k-means and hierarchical runs",
       {{true, 3, 0}, {false, 4, 1}, {true, 500, 0}},
       {L"\n1. K-Means (distance-based start), 3 groups\n     50  30  20",
        L"\n2. Hierarchical (average linkage), 4 groups\n     50  30  15   5",
        L"\nK-Means solution for 500 groups (distance-based start) could not be added to the "
        L"ensemble because there are more groups than cases."},
       {3, 4},
       {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEnsembleEngineImpl engine;
    CFourClusters data;
    CRecordingWindow window;
    ASSERT_NO_FATAL_FAILURE(Compose(engine, data, c.runs, &window));

    const std::vector<std::wstring> pieces = window.Pieces();
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(std::vector<std::wstring>(pieces.begin() + 1, pieces.begin() + 4), c.entries);
    EXPECT_EQ(window.Polls(), 3);

    const CEnsembleInfo info = EnsembleInfo(engine);
    EXPECT_EQ(info.numSolutions, static_cast<int32_t>(c.groups.size()));
    EXPECT_EQ(ToStd(info.groups), c.groups);
    EXPECT_EQ(info.caseNumbers.Size(), 100);
    std::vector<int32_t> merged = data.cluster;
    for (int32_t& cluster : merged) cluster = cluster == 3 ? 2 : cluster;
    for (size_t s = 0; s < c.joined.size(); ++s)
      EXPECT_TRUE(SamePartition(info, static_cast<int32_t>(s), c.joined[s] ? merged : data.cluster)) << s;

    CEnsembleEngineImpl quiet;
    CFourClusters quietData;
    ASSERT_NO_FATAL_FAILURE(Compose(quiet, quietData, c.runs, nullptr));
    EXPECT_EQ(ToStd(EnsembleInfo(quiet).memberships), ToStd(info.memberships));
  }
}

// A k-means run at position j of the run list (hierarchical runs counted too)
// is seeded with the seed parameter plus j.
TEST(Composition, KMeansRunSeedsFollowTheRunPosition) {
  // 60 scattered cases, without structure, so that five k-means groups
  // depend on where the start puts them.
  TVector<CCase> cases(60);
  CEnsembleEngineImpl engine;
  engine.SetVariableLabels({L"a", L"b", L"c"});
  const std::vector<TVector<double>> data = CongruentialRows(12345u, 60, 3);
  for (int32_t i = 0; i < 60; ++i) {
    engine.AddCase(i + 1, data[static_cast<size_t>(i)]);
    cases[i] = CCase(i + 1, data[static_cast<size_t>(i)]);
  }
  CKMeansEngineLite direct;
  direct.SetNumVariables(3);
  direct.AddCases(cases);
  auto run = [&](int32_t start, int32_t seed) {
    EXPECT_TRUE(direct.Run(5, start, seed));
    return ToStd(direct.GetMemberships());
  };

  engine.SetParameters({.minGroups = 3, .maxGroups = 2, .randomSeed = 7});
  engine.AddKMeansRun(5, 0);        // position 0: seed 7
  engine.AddHierarchicalRun(2, 0);  // 1
  engine.AddKMeansRun(5, 1);        // 2: seed 9
  engine.AddHierarchicalRun(3, 1);  // 3
  engine.AddHierarchicalRun(4, 2);  // 4
  engine.AddKMeansRun(5, 2);        // 5: seed 12
  std::wstring error;
  ASSERT_EQ(engine.Estimate(nullptr, error), 0) << error;
  const CEnsembleInfo info = EnsembleInfo(engine);
  ASSERT_EQ(info.numSolutions, 6);
  auto column = [&](int32_t s) {
    std::vector<int32_t> m;
    for (int32_t i = 0; i < 60; ++i) m.push_back(info.memberships[i * 6 + s]);
    return m;
  };
  const struct { int32_t solution, start, seed; } rows[] = {{0, 0, 7}, {2, 1, 9}, {5, 2, 12}};
  for (const auto& row : rows) {
    // The neighbouring seeds give other solutions here, so a wrong seed shows.
    ASSERT_NE(run(row.start, row.seed - 1), run(row.start, row.seed));
    ASSERT_NE(run(row.start, row.seed + 1), run(row.start, row.seed));
    EXPECT_EQ(column(row.solution), run(row.start, row.seed)) << row.solution;
  }
}

TEST(Composition, ACancelBetweenRunsKeepsTheRunsDone) {
  CEnsembleEngineImpl engine;
  CFourClusters().AddTo(engine);
  engine.SetParameters({.minGroups = 2, .maxGroups = 3, .randomSeed = 7});
  engine.AddHierarchicalRun(2, 0);
  engine.AddHierarchicalRun(3, 2);
  engine.AddHierarchicalRun(4, 1);
  CRecordingWindow window;
  window.CancelAtPoll(2);
  std::wstring error;
  EXPECT_EQ(engine.Estimate(&window, error), 1);
  const std::vector<std::wstring> pieces = window.Pieces();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[3], L"\n*Canceled by user");
  EXPECT_EQ(window.Polls(), 2);
  EXPECT_EQ(window.Count(ECall::kPumpUntilClose), 0);
  EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
  for (const auto& call : window.Calls()) {
    if (call.kind == ECall::kAddMessage) {
      EXPECT_EQ(call.progress, 0.0);
    }
  }

  const CEnsembleInfo info = EnsembleInfo(engine);
  EXPECT_EQ(ToStd(info.groups), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(info.memberships.Size(), 200);
  EXPECT_FALSE(engine.HoldsSolution(2));
  EXPECT_FALSE(engine.HoldsSolution(3));
}

}  // namespace
