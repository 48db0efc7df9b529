// The fast k-means path against the reference computation it replaces: the
// same report, results and draws, byte for byte, on tie-heavy random data over
// a table of configurations, for both kernels and several thread counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/random_generator.h"
#include "kmeans/assignment_kernel.h"
#include "kmeans/case_order.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/kmeans_engine_lite.h"
#include "kmeans/start_strategy.h"
#include "kmeans/starting_points.h"
#include "model/case_membership.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

using namespace orvane;

// Cases full of ties: values on a small integer grid, every fifth case a copy
// of an earlier one, variable 0 constant when asked; grid 2 gives 0/1 values.
std::vector<std::vector<double>> TieHeavyCases(int32_t n, int32_t nvars, int32_t grid,
                                               bool constantFirst, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<double>> rows;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0 && random() % 5 == 0) {
      rows.push_back(rows[random() % rows.size()]);
      continue;
    }
    std::vector<double> row(static_cast<size_t>(nvars));
    for (int32_t v = 0; v < nvars; ++v)
      row[v] = constantFirst && v == 0 ? 3.0 : static_cast<double>(random() % grid) * 0.5;
    rows.push_back(row);
  }
  return rows;
}

template <typename T>
TVector<T> VectorOf(const std::vector<T>& values) {
  TVector<T> v(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v[static_cast<int32_t>(i)] = values[i];
  return v;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct CConfig {
  int32_t cases, nvars, grid;
  int32_t minK, maxK, replications, iterations, minGroupSize;
  double outliers;
  int32_t start, seed;
  int32_t cancelAtPoll;  // 0: no cancel
  bool userStartsShort = false;  // the last case's start case, or the last k's means, missing
  int32_t meansMissingAt = 0;    // the user means for this k left out (0: none)
};

// Everything a host sees of one estimation.
struct CRun {
  int32_t answer = 0;
  std::wstring error;
  std::vector<CRecordingWindow::CCall> calls;
  int32_t min = 0, max = 0;
  std::vector<std::vector<double>> means;       // per k held: every value
  std::vector<std::vector<int32_t>> members;    // per k held
  std::vector<std::vector<double>> scores;      // per k held
  std::vector<int32_t> chosen;
  int32_t seedUsed = 0;
};

// Gives engine the configuration's cases, parameters and starts. lockStep:
// the replications run that many at a time in lock step on one thread (0: as
// the engine chooses).
void Prepare(CKMeansEngineImpl& engine, CFixedClock& clock, const CConfig& c,
             const std::vector<std::vector<double>>& rows, bool reference, int32_t threads,
             int32_t lockStep) {
  engine.SetClock(&clock);
  engine.SetReferenceMode(reference);
  engine.SetThreadCount(threads);
  engine.SetLockStepRuns(lockStep);
  engine.SetVariableLabels(std::vector<std::wstring>(static_cast<size_t>(c.nvars), L"v"));
  for (size_t i = 0; i < rows.size(); ++i)
    engine.AddCase(static_cast<int32_t>(i + 1), VectorOf(rows[i]));
  engine.SetParameters({.minGroups = c.minK,
                        .maxGroups = c.maxK,
                        .numReplications = c.replications,
                        .maxIterations = c.iterations,
                        .minGroupSize = c.minGroupSize,
                        .outlierDistance = c.outliers,
                        .startStrategy = c.start,
                        .randomSeed = c.seed,
                        .showSortedDeviations = true,
                        .tabulateAllSolutions = true});
  std::mt19937 random(static_cast<uint32_t>(c.seed));
  if (c.start == SS_USER_CASE)  // groups 0..k+1: some leave the case out
    for (size_t i = 0; i + (c.userStartsShort ? 1 : 0) < rows.size(); ++i) {
      std::vector<int32_t> groups;
      for (int32_t k = c.minK; k <= c.maxK; ++k) groups.push_back(static_cast<int32_t>(random() % (k + 2)));
      engine.AddUserStartCase(CCaseMembership(static_cast<int32_t>(i + 1), c.minK, c.maxK, groups));
    }
  if (c.start == SS_USER_MEAN)
    for (int32_t k = c.minK; k <= c.maxK - (c.userStartsShort ? 1 : 0); ++k) {
      if (k == c.meansMissingAt) continue;
      TVector<CCase> means(k);
      for (int32_t g = 0; g < k; ++g) means[g] = CCase(g, VectorOf(rows[random() % rows.size()]));
      engine.AddUserGroupMeans(k, means);
    }
}

// One estimation on a prepared engine, cancelled at poll cancelAtPoll (0: none).
CRun EstimateOn(CKMeansEngineImpl& engine, const CConfig& c, int32_t cancelAtPoll) {
  CRun run;
  CRecordingWindow window;
  window.CancelAtPoll(cancelAtPoll);
  run.answer = engine.Estimate(&window, run.error);
  run.calls = window.Calls();
  engine.GetEstimatedRange(run.min, run.max);
  run.seedUsed = engine.SeedUsed();
  for (int32_t k = c.minK; k <= c.maxK; ++k) {
    if (!engine.HoldsSolution(k)) continue;
    const TVector<CCase> means = engine.SolutionMeans(k);
    std::vector<double> values;
    for (int32_t g = 0; g < means.Size(); ++g)
      for (int32_t v = 0; v < means[g].NumVariables(); ++v) values.push_back(means[g].Variables()[v]);
    run.means.push_back(values);
    run.members.push_back(ToStd(engine.SolutionMemberships(k)));
    run.scores.push_back(engine.ReplicationScores(k));
    run.chosen.push_back(engine.ChosenReplication(k));
  }
  return run;
}

CRun Estimate(const CConfig& c, const std::vector<std::vector<double>>& rows, bool reference,
              int32_t threads, int32_t lockStep = 0) {
  CFixedClock clock;
  CKMeansEngineImpl engine;
  Prepare(engine, clock, c, rows, reference, threads, lockStep);
  return EstimateOn(engine, c, c.cancelAtPoll);
}

void ExpectSame(const CRun& fast, const CRun& reference, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(fast.answer, reference.answer);
  EXPECT_EQ(fast.error, reference.error);
  ASSERT_EQ(fast.calls.size(), reference.calls.size());
  for (size_t i = 0; i < fast.calls.size(); ++i) {
    EXPECT_EQ(fast.calls[i].kind, reference.calls[i].kind) << "call " << i;
    EXPECT_EQ(fast.calls[i].text, reference.calls[i].text) << "call " << i;
    EXPECT_TRUE(SameBits(fast.calls[i].progress, reference.calls[i].progress)) << "call " << i;
  }
  EXPECT_EQ(fast.min, reference.min);
  EXPECT_EQ(fast.max, reference.max);
  EXPECT_EQ(fast.seedUsed, reference.seedUsed);
  EXPECT_EQ(fast.chosen, reference.chosen);
  EXPECT_EQ(fast.members, reference.members);
  ASSERT_EQ(fast.means.size(), reference.means.size());
  for (size_t k = 0; k < fast.means.size(); ++k) {
    ASSERT_EQ(fast.means[k].size(), reference.means[k].size());
    for (size_t i = 0; i < fast.means[k].size(); ++i)
      EXPECT_TRUE(SameBits(fast.means[k][i], reference.means[k][i])) << "mean value " << i;
  }
  ASSERT_EQ(fast.scores.size(), reference.scores.size());
  for (size_t k = 0; k < fast.scores.size(); ++k) {
    ASSERT_EQ(fast.scores[k].size(), reference.scores[k].size());
    for (size_t i = 0; i < fast.scores[k].size(); ++i)
      EXPECT_TRUE(SameBits(fast.scores[k][i], reference.scores[k][i])) << "score " << i;
  }
}

// Restores automatic kernel choice when a test ends.
struct CKernelChoice {
  explicit CKernelChoice(EAssignmentKernel kernel) { SetAssignmentKernel(kernel); }
  ~CKernelChoice() { SetAssignmentKernel(EAssignmentKernel::kAuto); }
};

const CConfig kConfigs[] = {
    // cases vars grid  minK maxK  R  iter size  outliers  start          seed  cancel
    {50, 3, 4, 1, 6, 5, 30, 1, 0.0, SS_DISTANCE, 11, 0},
    {50, 2, 3, 45, 52, 2, 20, 1, 0.0, SS_DENSITY, 12, 0},      // k up to and past the cases
    {50, 4, 4, 2, 5, 30, 10, 1, 2.0, SS_MIXED, 13, 0},         // 30 replications, outliers
    {510, 3, 5, 2, 4, 4, 25, 400, 0.0, SS_HIERARCHICAL, 14, 0},  // minimum size never met
    {510, 5, 3, 3, 5, 3, 15, 1, 1.5, SS_RANDOM, 15, 0},
    {510, 2, 4, 2, 4, 3, 20, 1, 0.0, SS_USER_CASE, 16, 0},
    {510, 3, 4, 2, 4, 3, 20, 1, 3.0, SS_USER_MEAN, 17, 0},
    {2510, 4, 5, 2, 3, 3, 10, 1, 0.0, SS_MIXED, 18, 0},
    {2510, 10, 4, 17, 17, 2, 5, 1, 1.0, SS_DISTANCE, 19, 0},  // more centres than one vector block
    {510, 3, 4, 2, 6, 6, 30, 1, 2.5, SS_MIXED, 20, 7},        // cancelled at a poll
    {50, 1, 2, 1, 3, 2, 5, 1, 0.0, SS_USER_MEAN, 21, 3},
    {2510, 3, 6, 2, 3, 2, 10, 1, 0.0, SS_DENSITY, 22, 0},
    {510, 3, 4, 2, 4, 2, 10, 1, 0.0, SS_USER_MEAN, 23, 0, true},  // fails at the last k
    {50, 2, 4, 2, 3, 2, 10, 1, 0.0, SS_USER_CASE, 24, 0, true},   // fails at the first k
    // On several threads the rows after the current one are drawn and run
    // ahead of it: single replications over many k (side by side from 3
    // threads on), with and without a cancel while later rows run; as many
    // groups as cases with outliers on, then skipped k, all within the rows
    // drawn ahead; a start failing in a middle k, alone and behind a cancel
    // in the k before it.
    {510, 3, 4, 2, 10, 1, 20, 1, 2.0, SS_MIXED, 25, 0},
    {510, 3, 4, 2, 10, 1, 20, 1, 0.0, SS_DISTANCE, 26, 12},
    {50, 2, 3, 46, 53, 3, 20, 1, 2.0, SS_DISTANCE, 27, 0},
    {510, 3, 4, 2, 6, 3, 20, 1, 1.5, SS_USER_MEAN, 28, 0, false, 4},
    {510, 3, 4, 2, 6, 3, 20, 1, 0.0, SS_USER_MEAN, 29, 12, false, 4},
};

TEST(FastPathTest, EstimationsMatchTheReference) {
  for (const CConfig& c : kConfigs) {
    const auto rows = TieHeavyCases(c.cases, c.nvars, c.grid, c.nvars > 2, static_cast<uint32_t>(c.seed));
    const CRun reference = Estimate(c, rows, true, 1);
    if (c.userStartsShort || (c.meansMissingAt != 0 && c.cancelAtPoll == 0)) {
      EXPECT_EQ(reference.answer, E_FAIL) << "config seed " << c.seed;
    }
    if (c.meansMissingAt != 0 && c.cancelAtPoll != 0) {
      EXPECT_EQ(reference.answer, 1) << "config seed " << c.seed;  // cancelled before the failure
    }
    for (EAssignmentKernel kernel :
         {EAssignmentKernel::kSse2, EAssignmentKernel::kAvx2, EAssignmentKernel::kAvx512}) {
      CKernelChoice choice(kernel);
      // One thread: each replication on its own, and two, three, eight or
      // sixteen (as large data run) at a time in lock step (runs of
      // different lengths refilling the places, cancels at polls that come
      // live and from the logs).
      const struct {
        int32_t threads, lockStep;
      } ways[] = {{1, 1}, {1, 2}, {1, 3}, {1, 8}, {1, 16}, {3, 0}, {8, 0}};
      for (const auto& way : ways) {
        const std::string what = "config seed " + std::to_string(c.seed) + ", kernel " +
                                 std::to_string(static_cast<int>(ActiveAssignmentKernel())) +
                                 ", threads " + std::to_string(way.threads) + ", in lock step " +
                                 std::to_string(way.lockStep);
        ExpectSame(Estimate(c, rows, false, way.threads, way.lockStep), reference, what);
      }
    }
  }
}

// The runs' state is given back at the end of every estimation: the same
// engine estimating again, after a cancelled estimation and after a whole
// one, gives what a fresh engine gives, in lock step and on several threads.
TEST(FastPathTest, AnEngineEstimatesAgainAsAFreshOne) {
  const CConfig c{510, 3, 4, 2, 6, 6, 30, 1, 2.5, SS_MIXED, 20, 0};
  const auto rows = TieHeavyCases(c.cases, c.nvars, c.grid, true, static_cast<uint32_t>(c.seed));
  const CRun fresh = Estimate(c, rows, true, 1);
  const struct {
    int32_t threads, lockStep;
  } ways[] = {{1, 3}, {3, 0}};
  for (const auto& way : ways) {
    CFixedClock clock;
    CKMeansEngineImpl engine;
    Prepare(engine, clock, c, rows, false, way.threads, way.lockStep);
    const std::string what = "threads " + std::to_string(way.threads);
    EXPECT_EQ(EstimateOn(engine, c, 7).answer, 1) << what;
    ExpectSame(EstimateOn(engine, c, 0), fresh, what + ", after a cancel");
    ExpectSame(EstimateOn(engine, c, 0), fresh, what + ", after a whole estimation");
  }
}

// Values so large that the bounds overflow the floats they are kept in (a
// run's memberships then come from a search of every case, not from its
// last pass), just past the largest float and far past it, and large ones
// that the floats hold.
TEST(FastPathTest, EstimationsOnHugeValuesMatchTheReference) {
  const CConfig configs[] = {
      {510, 3, 4, 2, 4, 4, 25, 1, 0.0, SS_DISTANCE, 31, 0},
      {510, 2, 5, 2, 3, 3, 25, 1, 0.0, SS_MIXED, 32, 0},
  };
  for (const CConfig& c : configs)
    for (double scale : {1e30, 1e40, 1e100}) {
      auto rows = TieHeavyCases(c.cases, c.nvars, c.grid, c.nvars > 2, static_cast<uint32_t>(c.seed));
      for (auto& row : rows)
        for (double& x : row) x *= scale;
      const CRun reference = Estimate(c, rows, true, 1);
      for (int32_t threads : {1, 3})
        ExpectSame(Estimate(c, rows, false, threads), reference,
                   "config seed " + std::to_string(c.seed) + ", scale " + std::to_string(scale) +
                       ", threads " + std::to_string(threads));
    }
}

// A random cancel point for each of a few seeds: the report up to the cancel,
// the row of the cancelled replication and every solution kept before it.
TEST(FastPathTest, CancelAtARandomPollMatchesTheReference) {
  std::mt19937 random(5);
  int32_t cancelled = 0;
  for (int32_t seed = 30; seed < 36; ++seed) {
    CConfig c{120, 3, 4, 2, 5, 4, 20, 1, seed % 2 == 0 ? 2.0 : 0.0, SS_MIXED, seed, 0};
    c.cancelAtPoll = 1 + static_cast<int32_t>(random() % 40);
    const auto rows = TieHeavyCases(c.cases, c.nvars, c.grid, false, static_cast<uint32_t>(seed));
    const CRun reference = Estimate(c, rows, true, 1);
    cancelled += reference.answer == 1;
    for (int32_t threads : {1, 2, 8})
      ExpectSame(Estimate(c, rows, false, threads), reference,
                 "cancel at poll " + std::to_string(c.cancelAtPoll) + ", threads " +
                     std::to_string(threads));
    ExpectSame(Estimate(c, rows, false, 1, 3), reference,
               "cancel at poll " + std::to_string(c.cancelAtPoll) + ", three in lock step");
  }
  EXPECT_GE(cancelled, 3);
}

// Cancels at the first, a middle and the last poll of the last replication
// of the second number of groups, and at the very last poll of the estimation:
// the replications of a row may run side by side, yet the host sees the
// reference's calls up to the cancel and the cancelled run's means there.
TEST(FastPathTest, CancelInsideALateReplicationMatchesTheReference) {
  for (double outliers : {0.0, 2.0}) {
    CConfig c{600, 3, 5, 2, 4, 5, 20, 1, outliers, SS_MIXED, 41, 0};
    const auto rows = TieHeavyCases(c.cases, c.nvars, c.grid, false, 41);
    // The polls of the whole estimation, numbered, and which run each follows.
    const CRun uncancelled = Estimate(c, rows, true, 1);
    std::vector<int32_t> lastRunPolls;
    int32_t polls = 0;
    std::wstring status;
    for (const auto& call : uncancelled.calls) {
      if (call.kind == CRecordingWindow::ECall::kSetStatusMessage) status = call.text;
      if (call.kind != CRecordingWindow::ECall::kPumpCheckIsCanceled) continue;
      ++polls;
      if (status.rfind(L"3 Groups, Replication 5,", 0) == 0) lastRunPolls.push_back(polls);
    }
    ASSERT_GE(lastRunPolls.size(), 3u);
    for (int32_t poll : {lastRunPolls.front(), lastRunPolls[lastRunPolls.size() / 2],
                         lastRunPolls.back(), polls}) {
      c.cancelAtPoll = poll;
      const CRun reference = Estimate(c, rows, true, 1);
      ASSERT_EQ(reference.answer, 1) << "poll " << poll;
      for (int32_t threads : {1, 3, 8})
        ExpectSame(Estimate(c, rows, false, threads), reference,
                   "poll " + std::to_string(poll) + ", threads " + std::to_string(threads));
      // The cancelled replication in lock step behind the one before it.
      for (int32_t lockStep : {2, 3})
        ExpectSame(Estimate(c, rows, false, 1, lockStep), reference,
                   "poll " + std::to_string(poll) + ", in lock step " + std::to_string(lockStep));
    }
  }
}

// Keys from a tiny range repeat, so the exchange sort's order among equal
// keys decides the leading positions; a wide range takes the selection path.
TEST(FastPathTest, LeadingCaseOrderMatchesTheExchangeSort) {
  std::mt19937 random(9);
  for (int32_t range : {2, 7, 1000, 0}) {
    for (int32_t n : {1, 2, 5, 60, 600}) {
      TVector<int32_t> keys(n);
      for (int32_t p = 0; p < n; ++p)
        keys[p] = range == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % range) - range / 2;
      const std::vector<int32_t> full = ToStd(OrderByDescendingKeys(keys));
      for (int32_t m : {1, 3, 50, n}) {
        const std::vector<int32_t> leading = ToStd(LeadingOrderFromKeys(keys, m));
        const int32_t expected = m < n ? m : n;
        ASSERT_EQ(static_cast<int32_t>(leading.size()), expected);
        EXPECT_EQ(leading, std::vector<int32_t>(full.begin(), full.begin() + expected))
            << "range " << range << ", n " << n << ", m " << m;
      }
    }
  }
  // The same draws: both orders leave the generator at the same point.
  CMTRandomGenerator a, b;
  a.Seed(3);
  b.Seed(3);
  const TVector<int32_t> full = RandomCaseOrder(300, a);
  const TVector<int32_t> leading = RandomCaseOrderLeading(300, 50, b);
  for (int32_t p = 0; p < 50; ++p) EXPECT_EQ(leading[p], full[p]);
  EXPECT_EQ(a.NextKey(), b.NextKey());
}

// The lite runner on the ensemble's kind of data: many 0/1 variables.
TEST(FastPathTest, LiteRunsMatchTheReference) {
  for (int32_t n : {12, 60, 260}) {
    const auto rows = TieHeavyCases(n, 24, 2, false, static_cast<uint32_t>(n));
    TVector<CCase> cases(n);
    for (int32_t i = 0; i < n; ++i) cases[i] = CCase(i + 1, VectorOf(rows[static_cast<size_t>(i)]));
    CKMeansEngineLite fast, reference;
    reference.SetReferenceMode(true);
    fast.SetThreadCount(2);
    for (CKMeansEngineLite* lite : {&fast, &reference}) {
      lite->SetNumVariables(24);
      lite->AddCases(cases);
    }
    for (int32_t start : {0, 1, 2, 7})
      for (int32_t k : {1, 2, 5, n / 5, n, n + 1}) {
        const int32_t seed = 100 + k + start;
        ASSERT_EQ(fast.Run(k, start, seed), reference.Run(k, start, seed));
        EXPECT_EQ(ToStd(fast.GetMemberships()), ToStd(reference.GetMemberships()))
            << "n " << n << ", start " << start << ", k " << k;
      }
  }
}

// Distances that tie after the square root although their sums differ: the
// kernel must keep the earlier centre, as the reference's comparison of
// square roots does, and it must not keep it when the later sum's root is
// strictly smaller.
TEST(FastPathTest, KernelResolvesEqualSquareRootsAsTheReference) {
  // Centre 1 at (a, b), centre 0 one step of b further away; the case at 0.
  std::vector<std::pair<double, double>> found;
  for (int32_t t = 1; t < 20000 && found.size() < 4; ++t) {
    const double a = 0.1 + t * 1e-4, b = 1.7;
    const double b0 = std::nextafter(b, 4.0);
    const double sum1 = a * a + b * b, sum0 = a * a + b0 * b0;
    if (sum0 > sum1 && std::sqrt(sum0) == std::sqrt(sum1)) found.emplace_back(a, b);
  }
  ASSERT_FALSE(found.empty());
  for (EAssignmentKernel kernel :
       {EAssignmentKernel::kSse2, EAssignmentKernel::kAvx2, EAssignmentKernel::kAvx512}) {
    CKernelChoice choice(kernel);
    for (const auto& [a, b] : found)
      for (bool tieFirst : {true, false}) {
        // tieFirst: the farther sum comes first (the tie keeps it); otherwise
        // the nearer sum comes first and wins outright.
        const double b0 = tieFirst ? std::nextafter(b, 4.0) : b;
        const double b1 = tieFirst ? b : std::nextafter(b, 4.0);
        TVector<CCase> centres(3);
        centres[0] = CCase(0, Values({5.0, 5.0}));
        centres[1] = CCase(1, Values({a, b0}));
        centres[2] = CCase(2, Values({a, b1}));
        CCase point(1, Values({0.0, 0.0}));
        CKernelCentres packed;
        packed.Set(centres, 2);
        int32_t nearest = -1;
        double distance = 0.0;
        AssignNearest(point.Variables().Data(), 2, 0, 1, packed, &nearest, &distance);
        const TVector<double> reference = point.Distances(centres);
        EXPECT_EQ(nearest, reference.MinIndex());
        EXPECT_EQ(nearest, 1);
        EXPECT_TRUE(SameBits(distance, reference.MinValue()));
      }
  }
}

}  // namespace
