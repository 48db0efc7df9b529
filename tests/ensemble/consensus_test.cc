#include "ensemble/consensus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "ensemble/group_size_row.h"
#include "foundation/basic_exception.h"
#include "foundation/random_generator.h"
#include "kmeans/kmeans_engine_lite.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;
const std::wstring kRule(53, L'=');

// Fifteen cases from three clusters, interleaved: A (6 cases), B (4) and C
// (5). The custom ensemble puts A and B together in its two 2-group solutions
// (labelled differently) and separates all three in its 3-group solution, so
// in the coded memberships A and B lie close together and C far from both.
// Every start method then finds the same partition for 2 and for 3 groups.
struct CThreeClusters {
  std::wstring layout = L"ACBACABCACBABCA";
  std::vector<TVector<double>> values;

  int32_t Cluster(int32_t i) const { return layout[static_cast<size_t>(i)] - L'A'; }
  int32_t Count(wchar_t c) const {
    int32_t n = 0;
    for (wchar_t x : layout) n += x == c;
    return n;
  }

  void AddTo(CEnsembleEngineImpl& engine) {
    engine.SetVariableLabels({L"height", L"weight"});
    engine.SetCustomEnsembleInfo(Ints({2, 3, 2}));
    for (int32_t i = 0; i < 15; ++i) {
      TVector<double> v(2);
      v[0] = 1.5 * i + Cluster(i);
      v[1] = 100.0 - i * i / 4.0;
      values.push_back(v);
      engine.AddCase(200 + i, v);
      const int32_t c = Cluster(i);
      engine.AddCustomEnsembleCase(200 + i, Ints({c == 2 ? 2 : 1, c + 1, c == 2 ? 1 : 2}));
    }
  }
};

// The mean of the cases' own variables over the cases in group g.
std::vector<double> GroupMean(const CThreeClusters& data, const std::vector<int32_t>& m,
                              int32_t g) {
  std::vector<double> sum(2, 0.0);
  int32_t count = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] != g) continue;
    sum[0] += data.values[i][0];
    sum[1] += data.values[i][1];
    ++count;
  }
  return {sum[0] / count, sum[1] / count};
}

std::vector<std::wstring> PiecesAfter(const CRecordingWindow& window, const std::wstring& first) {
  std::vector<std::wstring> pieces = window.Pieces();
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i] == first) return std::vector<std::wstring>(pieces.begin() + i, pieces.end());
  return {};
}

// The thirty replications of the first consensus step for k groups, rebuilt
// from the stored ensemble: indicator cases (per solution one variable per
// group, 1 at the case's group), replication i from start i mod 3 with seed
// (seed parameter + i).
std::vector<TVector<int32_t>> FirstStepReplications(const CEnsembleEngineImpl& engine, int32_t k,
                                                    int32_t seed, const IClock* clock = nullptr) {
  int32_t numSolutions = 0;
  TVector<int32_t> groups, numbers, ids;
  engine.GetEnsembleInfo(numSolutions, groups, numbers, ids);
  int32_t width = 0;
  for (int32_t s = 0; s < numSolutions; ++s) width += groups[s];
  const int32_t n = numbers.Size();
  TVector<CCase> indicators(n);
  for (int32_t c = 0; c < n; ++c) {
    TVector<double> v(width);
    for (int32_t t = 0; t < width; ++t) v[t] = 0.0;
    for (int32_t s = 0, offset = 0; s < numSolutions; offset += groups[s], ++s)
      v[offset + ids[c * numSolutions + s]] = 1.0;
    indicators[c] = CCase(numbers[c], v);
  }
  CKMeansEngineLite runner;
  runner.SetClock(clock);
  runner.SetNumVariables(width);
  runner.AddCases(indicators);
  std::vector<TVector<int32_t>> replications;
  for (int32_t i = 0; i < 30; ++i) {
    EXPECT_TRUE(runner.Run(k, i % 3, seed + i));
    replications.push_back(runner.GetMemberships());
  }
  return replications;
}

// Their scores: noise drawn from a generator seeded with the report seed,
// after the drawsBefore values that earlier steps took, plus the agreements
// with the other 29, divided by 29.
std::vector<double> FirstStepScores(const std::vector<TVector<int32_t>>& replications, int32_t k,
                                    int32_t reportSeed, size_t drawsBefore = 0) {
  CMTRandomGenerator noise;
  noise.Seed(reportSeed);
  for (size_t i = 0; i < drawsBefore; ++i) noise.NextJitter();
  std::vector<double> scores(30);
  for (double& score : scores) score = noise.NextJitter();
  for (int32_t a = 0; a < 29; ++a)
    for (int32_t b = a + 1; b < 30; ++b) {
      const double agreement = SolutionAgreement(k, replications[a], replications[b]);
      scores[a] += agreement;
      scores[b] += agreement;
    }
  for (double& score : scores) score /= 29;
  return scores;
}

TEST(Consensus, ConvergesAtTheSecondStepAndRelabelsAgainstOneGroupLess) {
  CThreeClusters data;
  CEnsembleEngineImpl engine;
  CFixedClock clock;
  engine.SetClock(&clock);
  data.AddTo(engine);
  ASSERT_EQ(data.Count(L'A'), 6);
  ASSERT_EQ(data.Count(L'B'), 4);
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 3,
                        .customEnsemble = true,
                        .randomSeed = 11,
                        .tabulateAllSolutions = true});
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0) << error;

  // Every replication finds the same partition: agreement 1 throughout, and
  // the second step's choice agrees with the first.
  const std::wstring heading2 = L"\n\nSolution for 2 Groups\n" + kRule;
  std::vector<std::wstring> pieces = PiecesAfter(window, heading2);
  ASSERT_GE(pieces.size(), 7u);
  EXPECT_EQ(pieces[1],
            L"\n\nConsensus solutions developed using K-Means (mixed starting points), 30 "
            L"replications.\nReproducibility in first clustering step is 100.0%.");
  EXPECT_EQ(pieces[2], L"\n\nInitial Membership: 10  5");
  EXPECT_EQ(pieces[3], L"\nStep 1 Membership:  10  5");
  EXPECT_EQ(pieces[4], L"\n\nClustering on clusters converged in 1 steps.");
  EXPECT_EQ(pieces[5].substr(0, 27), L"\n\nGroup Means and F Ratios\n");
  const std::wstring elapsed = L"\n\nThe elapsed time for this solution was 0:00:00.\n";
  EXPECT_EQ(pieces[5].substr(pieces[5].size() - elapsed.size()), elapsed);
  EXPECT_EQ(pieces[6], L"\n\nSolution for 3 Groups\n" + kRule);
  EXPECT_EQ(pieces[8], L"\n\nInitial Membership:  6  5  4");
  EXPECT_EQ(pieces[10], L"\n\nClustering on clusters converged in 1 steps.");
  EXPECT_NE(pieces.back().find(L"Tabulation of 2 group vs. 3 group solutions"), std::wstring::npos);

  // Progress: 300 units per number of groups, one per replication.
  const std::vector<CRecordingWindow::CCall>& calls = window.Calls();
  std::vector<double> fractions;
  for (const auto& call : calls) {
    if (call.kind == ECall::kAddMessage) fractions.push_back(call.progress);
  }
  const std::vector<double> tail(fractions.end() - 13, fractions.end());
  EXPECT_EQ(tail, (std::vector<double>{0.0, 30 / 600.0, 30 / 600.0, 60 / 600.0, 60 / 600.0,
                                       60 / 600.0, 300 / 600.0, 330 / 600.0, 330 / 600.0,
                                       360 / 600.0, 360 / 600.0, 360 / 600.0, 1.0}));
  const std::vector<std::wstring> status = window.StatusLines();
  ASSERT_EQ(status.size(), 1u + 2 * 2 * 30);
  EXPECT_EQ(status[1], L"2 Groups, Step 1, Replication 1");
  EXPECT_EQ(status[60], L"2 Groups, Step 2, Replication 30");
  EXPECT_EQ(status[120], L"3 Groups, Step 2, Replication 30");
  // A poll after the first step (not after the converged one) and one after
  // each solution.
  EXPECT_EQ(window.Polls(), 4);

  const std::vector<int32_t> m2 = ToStd(engine.SolutionMemberships(2));
  // All replications agree, so the noise alone picks one, and with it the
  // labels of the 2-group consensus.
  const std::vector<TVector<int32_t>> replications = FirstStepReplications(engine, 2, 11);
  const std::vector<double> scores = FirstStepScores(replications, 2, 11);
  int32_t chosen = 0;
  bool labelsDiffer = false;
  for (int32_t i = 1; i < 30; ++i) {
    if (scores[i] > scores[chosen]) chosen = i;
    labelsDiffer = labelsDiffer || ToStd(replications[i]) != ToStd(replications[0]);
  }
  ASSERT_TRUE(labelsDiffer);
  EXPECT_EQ(m2, ToStd(replications[chosen]));
  const std::vector<int32_t> m3 = ToStd(engine.SolutionMemberships(3));
  for (int32_t i = 0; i < 15; ++i) {
    const int32_t c = data.Cluster(i);
    for (int32_t j = 0; j < 15; ++j) {
      const int32_t d = data.Cluster(j);
      EXPECT_EQ(m2[i] == m2[j], (c == 2) == (d == 2));
      EXPECT_EQ(m3[i] == m3[j], c == d);
    }
    // A, the larger part of the 2-group solution's A+B group, takes over its
    // label, C keeps its own, and B is left with the last label.
    EXPECT_EQ(m3[i], c == 1 ? 2 : m2[i]);
  }

  // The group means are those of the cases' own variables.
  for (int32_t k = 2; k <= 3; ++k) {
    const std::vector<int32_t> m = ToStd(engine.SolutionMemberships(k));
    const TVector<CCase> means = engine.SolutionMeans(k);
    ASSERT_EQ(means.Size(), k);
    for (int32_t g = 0; g < k; ++g) {
      const std::vector<double> expected = GroupMean(data, m, g);
      EXPECT_EQ(means[g].CaseNumber(), g);
      EXPECT_DOUBLE_EQ(means[g][0], expected[0]);
      EXPECT_DOUBLE_EQ(means[g][1], expected[1]);
    }
  }

  // The same seed without a window: the same solutions, nothing else.
  CThreeClusters again;
  CEnsembleEngineImpl quiet;
  again.AddTo(quiet);
  quiet.SetParameters({.minGroups = 2,
                       .maxGroups = 3,
                       .customEnsemble = true,
                       .randomSeed = 11,
                       .tabulateAllSolutions = true});
  ASSERT_EQ(quiet.Estimate(nullptr, error), 0) << error;
  for (int32_t k = 2; k <= 3; ++k) {
    EXPECT_EQ(ToStd(quiet.SolutionMemberships(k)), ToStd(engine.SolutionMemberships(k)));
    const TVector<CCase> a = quiet.SolutionMeans(k), b = engine.SolutionMeans(k);
    for (int32_t g = 0; g < k; ++g) EXPECT_TRUE(a[g] == b[g]);
  }
}

// The first step for k groups, recomputed from its rules: indicator cases
// from the stored ensemble, replication i from start i mod 3 with seed (seed
// parameter + 300 (k - minimum) + i), scores from the agreements plus the
// noise drawn from a generator seeded with the report seed (30 values per
// step of the smaller numbers of groups drawn before), the best replication
// with every group filled.
TEST(Consensus, FirstStepSeedsNoiseAndChoice) {
  // With a seed parameter of 0 the report seed comes from the clock (1235
  // here), while the replications still take the seeds 0, 1, 2, ...
  const struct {
    int32_t seed, minGroups;
  } rows[] = {{41, 3}, {0, 3}, {41, 2}};
  for (const auto& row : rows) {
    const int32_t seed = row.seed;
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", minimum " << row.minGroups);
    const CFixedClock clock(1700001234);
    const int32_t reportSeed = seed == 0 ? 1235 : seed;
    CEnsembleEngineImpl engine;
    engine.SetClock(&clock);
    engine.SetVariableLabels({L"a", L"b"});
    const std::vector<TVector<double>> rows = CongruentialRows(99u, 40, 2);
    for (int32_t i = 0; i < 40; ++i) engine.AddCase(i + 1, rows[static_cast<size_t>(i)]);
    engine.AddKMeansRun(5, 0);
    engine.AddKMeansRun(4, 1);
    engine.AddKMeansRun(6, 2);
    engine.AddHierarchicalRun(5, 2);
    const int32_t k = 3;
    engine.SetParameters({.minGroups = row.minGroups, .maxGroups = k, .randomSeed = seed});
    CRecordingWindow window;
    std::wstring error;
    ASSERT_EQ(engine.Estimate(&window, error), 0) << error;

    // One status line per replication: the steps made for fewer groups,
    // retried ones included, each drew 30 noise values.
    size_t drawsBefore = 0;
    for (const std::wstring& line : window.StatusLines())
      drawsBefore += line.find(L"2 Groups, ") == 0;
    ASSERT_EQ(drawsBefore > 0, row.minGroups == 2);
    const std::vector<TVector<int32_t>> replications =
        FirstStepReplications(engine, k, seed + 300 * (k - row.minGroups), &clock);
    std::vector<double> scores = FirstStepScores(replications, k, reportSeed, drawsBefore);
    int32_t chosen = -1;
    double best = -2147483648.0;
    bool differ = false;
    for (int32_t i = 0; i < 30; ++i) {
      differ = differ || ToStd(replications[i]) != ToStd(replications[0]);
      const TVector<int32_t> sizes = CountGroupSizes(replications[i], k);
      if (sizes[0] > 0 && sizes[1] > 0 && sizes[2] > 0 && scores[i] > best) {
        best = scores[i];
        chosen = i;
      }
    }
    ASSERT_TRUE(differ);  // the replications disagree, so the choice matters
    ASSERT_GE(chosen, 0);

    const std::vector<std::wstring> pieces =
        PiecesAfter(window, L"\n\nSolution for 3 Groups\n" + kRule);
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], FormatText(L"\n\nConsensus solutions developed using K-Means (mixed "
                                    L"starting points), 30 replications.\nReproducibility in first "
                                    L"clustering step is %.1lf%%.",
                                    100.0 * best));
    EXPECT_EQ(pieces[2], L"\n\nInitial Membership:" +
                             GroupSizeRow(CountGroupSizes(replications[chosen], k), 2));
  }
}

// With one group the agreement of two solutions is not a number, so no
// replication is ever chosen: ten retries, each on fresh seeds, then failure.
TEST(Consensus, OneGroupRetriesTenTimesAndFails) {
  CThreeClusters data;
  CEnsembleEngineImpl engine;
  data.AddTo(engine);
  engine.SetParameters({.minGroups = 1, .maxGroups = 2, .customEnsemble = true, .randomSeed = 5});
  CRecordingWindow window;
  std::wstring error;
  EXPECT_EQ(engine.Estimate(&window, error), E_FAIL);
  EXPECT_EQ(error, L"Could not find a solution with minimum membership.");

  const std::vector<std::wstring> pieces =
      PiecesAfter(window, L"\n\nSolution for 1 Groups\n" + kRule);
  ASSERT_EQ(pieces.size(), 11u);
  for (size_t i = 1; i < pieces.size(); ++i)
    EXPECT_EQ(pieces[i],
              L"\nCould not find a solution with minimum membership.  Retrying this solution with "
              L"a different random seed...");
  std::vector<double> fractions;
  for (const auto& call : window.Calls()) {
    if (call.kind == ECall::kAddMessage && call.text == pieces[1])
      fractions.push_back(call.progress);
  }
  ASSERT_EQ(fractions.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(fractions[i], 30.0 * (i + 1) / 600.0);
  EXPECT_EQ(window.StatusLines().size(), 1u + 11 * 30);
  EXPECT_EQ(window.Polls(), 0);
  EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
  EXPECT_FALSE(engine.HoldsSolution(1));
  int32_t numSolutions = 0;
  TVector<int32_t> groups, numbers, memberships;
  engine.GetEnsembleInfo(numSolutions, groups, numbers, memberships);
  EXPECT_EQ(numSolutions, 3);  // the composed ensemble stays
}

// A cancel answered at a consensus step stores nothing for that number of
// groups; one answered after a solution keeps it but sends no section.
TEST(Consensus, CancelDuringAndAfterASolution) {
  const struct {
    int poll;
    bool holds2;
    const wchar_t* beforeCancel;
  } rows[] = {
      {1, false, L"\n\nInitial Membership: 10  5"},
      {2, true, L"\n\nClustering on clusters converged in 1 steps."},
      {4, true, L"\n\nClustering on clusters converged in 1 steps."},
  };
  for (const auto& row : rows) {
    CThreeClusters data;
    CEnsembleEngineImpl engine;
    data.AddTo(engine);
    engine.SetParameters({.minGroups = 2,
                          .maxGroups = 3,
                          .customEnsemble = true,
                          .randomSeed = 11});
    CRecordingWindow window;
    window.CancelAtPoll(row.poll);
    std::wstring error;
    EXPECT_EQ(engine.Estimate(&window, error), 1) << row.poll;
    const std::vector<std::wstring> pieces = window.Pieces();
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(pieces.back(), L"\n*Canceled by user");
    EXPECT_EQ(pieces[pieces.size() - 2], row.beforeCancel) << row.poll;
    EXPECT_EQ(window.Polls(), row.poll);
    EXPECT_EQ(window.Count(ECall::kPumpUntilClose), 0);
    EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
    EXPECT_EQ(engine.HoldsSolution(2), row.holds2);
    EXPECT_EQ(engine.HoldsSolution(3), row.poll == 4);
  }
}

// Relabelling against the solution with one group less: row r of the cross
// tabulation gives label r to the first column (among those not yet taken)
// with its largest count.
TEST(Relabel, EachGroupOfTheSmallerSolutionPassesItsLabelOn) {
  struct CRow {
    std::initializer_list<int32_t> previous, current, expected;
    int32_t k;
  };
  const CRow rows[] = {
      // previous group 0 mostly sits in current 2, group 1 in current 0:
      // 2 -> 0, 0 -> 1, and the rest (1) -> 2.
      {{0, 0, 0, 1, 1, 1, 0}, {2, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 1, 1, 2, 2}, 3},
      // Already aligned: nothing moves.
      {{0, 0, 1, 1, 1}, {0, 0, 1, 1, 2}, {0, 0, 1, 1, 2}, 3},
      // A tie in row 0 keeps the first column scanned (current 0 keeps 0);
      // row 1 then takes current 2, and current 1 is left with label 2.
      {{0, 0, 1, 1}, {1, 0, 2, 2}, {2, 0, 1, 1}, 3},
      // Row 1 scans only the columns not taken by row 0: current 3 (label 0 by
      // row 0) is out of reach although row 1 also shares most with it.
      {{0, 0, 0, 1, 1, 1, 1, 2, 2}, {3, 3, 3, 3, 3, 3, 1, 2, 2}, {0, 0, 0, 0, 0, 0, 1, 2, 2}, 4},
      // k = 2 from a single group: the larger group takes label 0.
      {{0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}, {0, 1, 0, 0, 1}, 2},
  };
  for (const CRow& row : rows)
    EXPECT_EQ(ToStd(RelabelToMatch(Ints(row.previous), row.k, Ints(row.current))),
              std::vector<int32_t>(row.expected));
}

}  // namespace
