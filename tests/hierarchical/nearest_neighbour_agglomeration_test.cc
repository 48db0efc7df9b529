// The nearest-neighbour agglomeration against the full-scan reference, byte
// for byte: the engine's reports, stored solutions and merge sequences, and
// the lite runner's memberships, on seeded data full of exact ties.
#include "foundation/basic_exception.h"
#include "hierarchical/nearest_neighbour_agglomeration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/available_memory.h"
#include "foundation/thread_pool.h"
#include "hierarchical/agglomeration.h"
#include "hierarchical/agglomeration_cuts.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/hierarchical_engine_lite.h"
#include "hierarchical/linkage_method.h"
#include "tests/hierarchical/test_cases.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

// The lite runner's answer as a status: 0 a cut, 1 none from these cases, or
// the code of what it raised, with its message in error.
int32_t LiteStatus(CHierarchicalEngineLite& lite, int32_t groups, int32_t linkage,
                   std::wstring& error) {
  try {
    return lite.GetSolution(groups, linkage) ? 0 : 1;
  } catch (const CBasicException& e) {
    error = e.Message();
    return e.Code();
  }
}

enum class EData {
  kGrid,            // integers 0..2 in every variable: ties everywhere
  kDuplicates,      // a handful of distinct grid points, each repeated
  kSingleVariable,  // one variable, integers 0..5
  kConstantColumn,  // integers 0..3 and a constant second variable
  kWideGrid,        // integers 0..9: fewer duplicates, many tied distances
  kHalfSteps,       // one variable in steps of 0.5 over 0..20: sparse, tied gaps
  kReals,           // uniform reals
  kNotFinite,       // reals with one NaN case and one huge pair
};

std::vector<std::vector<double>> Generate(EData kind, int n, int dims, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> small(0, 2);
  std::uniform_real_distribution<double> real(-5.0, 5.0);
  std::vector<std::vector<double>> pool;
  for (int i = 0; i < 4; ++i) {
    pool.emplace_back();
    for (int v = 0; v < dims; ++v) pool.back().push_back(small(engine));
  }
  std::vector<std::vector<double>> rows(static_cast<size_t>(n));
  for (auto& row : rows) {
    switch (kind) {
      case EData::kGrid:
        for (int v = 0; v < dims; ++v) row.push_back(small(engine));
        break;
      case EData::kDuplicates:
        row = pool[static_cast<size_t>(std::uniform_int_distribution<int>(0, 3)(engine))];
        break;
      case EData::kSingleVariable:
        row.push_back(std::uniform_int_distribution<int>(0, 5)(engine));
        break;
      case EData::kConstantColumn:
        row = {static_cast<double>(std::uniform_int_distribution<int>(0, 3)(engine)), 7.0};
        break;
      case EData::kWideGrid:
        for (int v = 0; v < dims; ++v) row.push_back(std::uniform_int_distribution<int>(0, 9)(engine));
        break;
      case EData::kHalfSteps:
        row.push_back(0.5 * std::uniform_int_distribution<int>(0, 40)(engine));
        break;
      case EData::kReals:
      case EData::kNotFinite:
        for (int v = 0; v < dims; ++v) row.push_back(real(engine));
        break;
    }
  }
  if (kind == EData::kNotFinite && n >= 4) {
    rows[static_cast<size_t>(n) / 2][0] = std::numeric_limits<double>::quiet_NaN();
    rows[1][0] = 1e200;
    rows[2][0] = -1e200;
  }
  return rows;
}

constexpr int32_t kAllLinkages[] = {orvane::LM_SINGLE, orvane::LM_AVERAGE, orvane::LM_COMPLETE,
                                    orvane::LM_WARD};

struct CConfig {
  EData data;
  int n;
  int dims;
  unsigned seed;
};

std::vector<uint64_t> Bits(const TVector<CCase>& means) {
  std::vector<uint64_t> bits;
  for (int32_t g = 0; g < means.Size(); ++g) {
    bits.push_back(static_cast<uint64_t>(means[g].CaseNumber()));
    for (int32_t v = 0; v < means[g].NumVariables(); ++v) {
      uint64_t b;
      std::memcpy(&b, &means[g].Variables()[v], sizeof b);
      bits.push_back(b);
    }
  }
  return bits;
}

std::vector<uint64_t> StepBits(const std::vector<CMergeStep>& steps) {
  std::vector<uint64_t> bits;
  for (const CMergeStep& step : steps) {
    uint64_t d;
    std::memcpy(&d, &step.distance, sizeof d);
    bits.insert(bits.end(), {static_cast<uint64_t>(step.first), static_cast<uint64_t>(step.second),
                             d, static_cast<uint64_t>(step.size)});
  }
  return bits;
}

// Everything an estimation leaves: the window calls, the status and error,
// every stored solution and the merge sequence (or its failure).
struct CEstimationOutcome {
  std::vector<std::wstring> calls;
  int32_t status = 0;
  std::wstring error;
  std::vector<std::vector<uint64_t>> solutions;
  std::vector<std::vector<int32_t>> memberships;
  std::vector<uint64_t> merges;
  std::wstring mergeError;
};

CEstimationOutcome Estimate(const std::vector<std::vector<double>>& rows, int32_t linkage, int32_t min,
                        int32_t max, bool reference, bool window) {
  CEstimationOutcome out;
  CHierarchicalEngineImpl engine;
  CFixedClock clock;
  engine.SetClock(&clock);
  engine.SetReferenceMode(reference);
  std::vector<std::wstring> labels;
  for (size_t v = 0; v < (rows.empty() ? 1 : rows[0].size()); ++v) labels.push_back(L"v" + std::to_wstring(v));
  engine.SetVariableLabels(labels);
  for (size_t i = 0; i < rows.size(); ++i) {
    TVector<double> values(static_cast<int32_t>(rows[i].size()));
    for (size_t v = 0; v < rows[i].size(); ++v) values[static_cast<int32_t>(v)] = rows[i][v];
    try {
      engine.AddCase(static_cast<int32_t>(i) + 1, values);
    } catch (const CBasicException& e) {
      out.error += e.Message();  // a value the engine refuses: the case is left out
    }
  }
  engine.SetParameters({.minGroups = min,
                        .maxGroups = max,
                        .linkage = linkage,
                        .showSortedDeviations = true,
                        .tabulateAllSolutions = true});
  CRecordingWindow recording;
  std::wstring error;
  out.status = engine.Estimate(window ? &recording : nullptr, error);
  out.error += error;
  for (const auto& call : recording.Calls()) {
    uint64_t progress;
    std::memcpy(&progress, &call.progress, sizeof progress);
    out.calls.push_back(std::to_wstring(static_cast<int>(call.kind)) + L"|" +
                        std::to_wstring(progress) + L"|" + call.text);
  }
  for (int32_t k = min; k <= max; ++k) {
    if (!engine.HoldsSolution(k)) continue;
    out.solutions.push_back(Bits(engine.SolutionMeans(k)));
    out.memberships.push_back(ToStd(engine.SolutionMemberships(k)));
  }
  try {
    out.merges = StepBits(engine.MergeSequence());
  } catch (const CBasicException& e) {
    out.mergeError = e.Message();
  }
  return out;
}

void ExpectSameEstimation(const CConfig& c, int32_t linkage, int32_t min, int32_t max, bool window) {
  const auto rows = Generate(c.data, c.n, c.dims, c.seed);
  const CEstimationOutcome fast = Estimate(rows, linkage, min, max, false, window);
  const CEstimationOutcome reference = Estimate(rows, linkage, min, max, true, window);
  EXPECT_EQ(fast.status, reference.status);
  EXPECT_EQ(fast.error, reference.error);
  EXPECT_EQ(fast.calls, reference.calls);
  EXPECT_EQ(fast.solutions, reference.solutions);
  EXPECT_EQ(fast.memberships, reference.memberships);
  EXPECT_EQ(fast.merges, reference.merges);
  EXPECT_EQ(fast.mergeError, reference.mergeError);
}

// Ties that a merge creates: with the cases 0, -1.5, 1, -1, the second and
// fourth merge first (0.5); the first case is then at distance 1 from both
// the merged cluster (through -1) and the third case, and the merged cluster,
// earlier in scan order, wins under single linkage. Under complete linkage
// the merged cluster moves away (1.5), and under average its mean -1.25 does
// (1.25), so the first case joins the third instead.
TEST(NearestNeighbourAgglomerationTest, TiesCreatedByAMergeGoToTheFirstInScanOrder) {
  const TVector<CCase> cases = MakeCases({{0}, {-1.5}, {1}, {-1}});
  struct CRow {
    int32_t linkage;
    std::vector<double> means;  // of the two groups
  };
  for (const CRow& row : std::vector<CRow>{{orvane::LM_SINGLE, {-2.5 / 3, 1}},
                                         {orvane::LM_COMPLETE, {0.5, -1.25}},
                                         {orvane::LM_AVERAGE, {0.5, -1.25}}}) {
    SCOPED_TRACE(row.linkage);
    const CAgglomerationCuts cuts = AgglomerateCuts(Rows(cases), 2, 2, row.linkage);
    ASSERT_EQ(cuts.means.size(), 1u);
    ASSERT_EQ(cuts.means[0].Size(), 2);
    for (int32_t g = 0; g < 2; ++g) EXPECT_NEAR(cuts.means[0][g].Variables()[0], row.means[g], 1e-15);
  }
}

// Cases without variables are all at distance 0: every linkage merges them
// in scan order, as the reference does (the fast paths read no column).
TEST(NearestNeighbourAgglomerationTest, CasesWithoutVariables) {
  const TVector<CCase> cases = MakeCases(std::vector<std::vector<double>>(6));
  for (int32_t linkage : kAllLinkages) {
    SCOPED_TRACE(linkage);
    const CAgglomerationCuts cuts = AgglomerateCuts(Rows(cases), 1, 6, linkage);
    EXPECT_EQ(StepBits(cuts.merges), StepBits(AgglomerationMergeSequence(Rows(cases), linkage)));
  }
}

const std::vector<CConfig> kSmall = {
    {EData::kGrid, 1, 2, 1},           {EData::kGrid, 2, 2, 2},
    {EData::kGrid, 3, 1, 3},           {EData::kGrid, 7, 2, 4},
    {EData::kGrid, 16, 2, 5},          {EData::kGrid, 23, 3, 6},
    {EData::kDuplicates, 9, 2, 7},     {EData::kDuplicates, 20, 3, 8},
    {EData::kSingleVariable, 12, 1, 9}, {EData::kSingleVariable, 22, 1, 10},
    {EData::kConstantColumn, 18, 2, 11}, {EData::kReals, 20, 3, 12},
    {EData::kNotFinite, 10, 2, 13},    {EData::kNotFinite, 17, 1, 14},
    {EData::kWideGrid, 25, 1, 15},     {EData::kWideGrid, 21, 2, 16},
    {EData::kHalfSteps, 14, 1, 17},    {EData::kHalfSteps, 19, 1, 18},
};

// Many small sets: ties that merges create are rare in any one set, so many
// seeds are tried; the merge sequence and every cut's means, to the bit.
TEST(NearestNeighbourAgglomerationTest, ManySmallSetsMatchTheReference) {
  for (EData kind : {EData::kHalfSteps, EData::kWideGrid, EData::kGrid, EData::kReals})
    for (unsigned seed = 1; seed <= 120; ++seed)
      for (int32_t linkage : kAllLinkages) {
        const int n = 6 + static_cast<int>(seed % 15);
        SCOPED_TRACE(testing::Message() << "data " << static_cast<int>(kind) << " n " << n
                                        << " seed " << seed << " linkage " << linkage);
        const TVector<CCase> cases =
            MakeCases(Generate(kind, n, kind == EData::kHalfSteps ? 1 : 2, seed));
        const CAgglomerationCuts cuts = AgglomerateCuts(Rows(cases), 1, n, linkage);
        ASSERT_EQ(cuts.stuckAt, 0);
        ASSERT_EQ(StepBits(cuts.merges), StepBits(AgglomerationMergeSequence(Rows(cases), linkage)));
        for (int32_t g = 1; g <= n; ++g)
          ASSERT_EQ(Bits(cuts.means[static_cast<size_t>(g - 1)]), Bits(AgglomerateCases(Rows(cases), g, linkage)))
              << g << " groups";
      }
}

// Every cut from 1 to N (and one above), with the report.
TEST(NearestNeighbourAgglomerationTest, EngineReportsMatchTheReference) {
  for (const CConfig& c : kSmall)
    for (int32_t linkage : kAllLinkages) {
      SCOPED_TRACE(testing::Message() << "data " << static_cast<int>(c.data) << " n " << c.n
                                      << " seed " << c.seed << " linkage " << linkage);
      ExpectSameEstimation(c, linkage, 1, c.n + 1, true);
      // A minimum above 1: the single run starts its cuts there.
      if (c.n > 3) ExpectSameEstimation(c, linkage, c.n / 2, c.n - 1, false);
    }
}

// Larger sets, where stale neighbours pile up: the merge sequence carries
// every cut, and a few cuts with their stored solutions.
TEST(NearestNeighbourAgglomerationTest, EngineMergeSequencesMatchTheReference) {
  const std::vector<CConfig> table = {
      {EData::kGrid, 150, 2, 21},          {EData::kGrid, 240, 3, 22},
      {EData::kDuplicates, 200, 2, 23},    {EData::kSingleVariable, 260, 1, 24},
      {EData::kConstantColumn, 120, 2, 25}, {EData::kReals, 180, 4, 26},
      {EData::kNotFinite, 90, 2, 27},      {EData::kWideGrid, 200, 2, 28},
      {EData::kWideGrid, 220, 1, 29},     {EData::kHalfSteps, 60, 1, 30},
      {EData::kHalfSteps, 120, 1, 20},
  };
  for (const CConfig& c : table)
    for (int32_t linkage : kAllLinkages) {
      SCOPED_TRACE(testing::Message() << "data " << static_cast<int>(c.data) << " n " << c.n
                                      << " seed " << c.seed << " linkage " << linkage);
      ExpectSameEstimation(c, linkage, 2, 6, false);
    }
}

// Runs of 2,000 cases, where stale neighbours pile up: the merge sequence
// of the engine's average linkage, complete and Ward's linkage, and single
// linkage on grids (whole levels of tied distances). The reference's
// cubic scan takes half a minute under the sanitizers; there only the fast
// runs are made, for their memory checks, and the merge sequences are
// checked for form.
TEST(NearestNeighbourAgglomerationTest, LargeSetsMatchTheReference) {
  const std::vector<std::pair<CConfig, int32_t>> table = {
      {{EData::kWideGrid, 2000, 2, 41}, orvane::LM_AVERAGE},
      {{EData::kGrid, 2000, 3, 42}, orvane::LM_COMPLETE},
      // Single linkage's spanning tree with large components of tied distances.
      {{EData::kWideGrid, 2000, 2, 43}, orvane::LM_SINGLE},
      {{EData::kGrid, 2000, 3, 44}, orvane::LM_SINGLE},
      {{EData::kWideGrid, 2000, 3, 45}, orvane::LM_WARD},
  };
  for (const auto& [c, linkage] : table) {
    SCOPED_TRACE(testing::Message() << "data " << static_cast<int>(c.data) << " linkage " << linkage);
    const TVector<CCase> cases = MakeCases(Generate(c.data, c.n, c.dims, c.seed));
    const CAgglomerationCuts cuts = AgglomerateCuts(Rows(cases), 1, 1, linkage);
#if defined(__SANITIZE_ADDRESS__)
    ASSERT_EQ(cuts.merges.size(), static_cast<size_t>(c.n - 1));
    EXPECT_EQ(cuts.merges.back().size, c.n);
#else
    EXPECT_EQ(StepBits(cuts.merges), StepBits(AgglomerationMergeSequence(Rows(cases), linkage)));
#endif
  }
}

// Threads share the filling of the distance matrix and, from 2,048 cases on,
// the merges of the matrix linkages (column updates, row f's scan, long
// rescans): no bit may change for any thread count, on real values, on grids
// full of tied distances, on few distinct points repeated (a merge leaves
// whole groups of rows with equal keys and stale neighbours), and with NaN
// and huge values (where single linkage leaves the spanning tree for the
// matrix). The 5,000 cases have rows long enough to be rescanned in
// segments. The one-thread runs are checked against the reference above.
TEST(NearestNeighbourAgglomerationTest, ThreadsChangeNoBit) {
  const std::vector<CConfig> table = {{EData::kReals, 2000, 20, 51},     {EData::kWideGrid, 2000, 20, 52},
                                      {EData::kReals, 2600, 4, 53},      {EData::kWideGrid, 2500, 2, 54},
                                      {EData::kDuplicates, 2300, 3, 55}, {EData::kNotFinite, 2200, 2, 56},
                                      {EData::kGrid, 5000, 3, 57}};
  CThreadPool one(1);
  for (const CConfig& c : table)
    for (int32_t linkage : kAllLinkages) {
      // Only the matrix linkages share more than the fill.
      if (c.n > 2000 && (linkage == orvane::LM_WARD || (c.n > 3000 && linkage != orvane::LM_COMPLETE))) continue;
      const TVector<CCase> cases = MakeCases(Generate(c.data, c.n, c.dims, c.seed));
      const CAgglomerationCuts serial = AgglomerateCuts(Rows(cases), 2, 8, linkage, &one);
      const auto liteLabels = [&](int32_t threads) {
        CHierarchicalEngineLite lite;
        lite.SetThreadCount(threads);
        lite.SetNumVariables(c.dims);
        lite.AddCases(cases);
        lite.AddRequests(linkage, Ints({5}));
        std::wstring error;
        const int32_t status = LiteStatus(lite, 5, linkage, error);
        std::vector<int32_t> labels = ToStd(lite.GetMemberships());
        labels.push_back(status);
        return labels;
      };
      const std::vector<int32_t> serialLabels = liteLabels(1);
      for (int32_t threads : {2, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "data " << static_cast<int>(c.data) << " n " << c.n << " linkage "
                                        << linkage << " threads " << threads);
        CThreadPool pool(threads);
        const CAgglomerationCuts split = AgglomerateCuts(Rows(cases), 2, 8, linkage, &pool);
        EXPECT_EQ(split.stuckAt, serial.stuckAt);
        EXPECT_EQ(StepBits(serial.merges), StepBits(split.merges));
        ASSERT_EQ(serial.means.size(), split.means.size());
        for (size_t g = 0; g < serial.means.size(); ++g) EXPECT_EQ(Bits(serial.means[g]), Bits(split.means[g]));
        EXPECT_EQ(liteLabels(threads), serialLabels);
      }
    }
}

// A condensed matrix larger than the memory available is refused before it
// is allocated, naming the cases and the bytes, by the engine's complete
// linkage and the lite runner's matrix linkages (its average keeps the sums
// of member distances in one); one that fits is made. Here 1 MiB is
// available: 500 cases need 998,000 bytes, 600 cases 1,437,600.
TEST(NearestNeighbourAgglomerationTest, MatricesBeyondTheAvailableMemoryAreRefused) {
  SetAvailableMemoryForTesting(1 << 20);
  for (int32_t n : {500, 600}) {
    std::vector<std::vector<double>> rows(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) rows[static_cast<size_t>(i)] = {0.001 * i * i};
    const TVector<CCase> cases = MakeCases(rows);
    const std::wstring refusal = n == 600 ? L"The distance matrix of 600 cases needs 1437600 bytes, more "
                                            L"than the 1048576 bytes available to the process."
                                          : L"";
    for (int32_t linkage : {orvane::LM_COMPLETE, orvane::LM_AVERAGE, orvane::LM_SINGLE}) {
      SCOPED_TRACE(testing::Message() << n << " cases, linkage " << linkage);
      CHierarchicalEngineLite lite;
      lite.SetNumVariables(1);
      lite.AddCases(cases);
      lite.AddRequests(linkage, Ints({2}));
      std::wstring error;
      const int32_t status = LiteStatus(lite, 2, linkage, error);
      // Single linkage needs no matrix: its spanning tree decides on these cases.
      EXPECT_EQ(status, linkage == orvane::LM_SINGLE || n == 500 ? 0 : E_OUTOFMEMORY);
      EXPECT_EQ(error, linkage == orvane::LM_SINGLE ? L"" : refusal);
    }
    CHierarchicalEngineImpl engine;
    for (int32_t i = 0; i < n; ++i) engine.AddCase(i + 1, cases[i].Variables());
    engine.SetParameters({.minGroups = 2, .maxGroups = 3, .linkage = orvane::LM_COMPLETE});
    std::wstring error;
    EXPECT_EQ(engine.Estimate(nullptr, error), n == 600 ? E_OUTOFMEMORY : 0) << n;
    EXPECT_EQ(error, refusal);
  }
  SetAvailableMemoryForTesting(0);
}

// The lite runner with every cut from 1 to N requested (N answers 1).
TEST(NearestNeighbourAgglomerationTest, LiteMembershipsMatchTheReference) {
  std::vector<CConfig> table = kSmall;
  table.insert(table.end(), {{EData::kGrid, 220, 2, 31},
                             {EData::kDuplicates, 160, 3, 32},
                             {EData::kSingleVariable, 240, 1, 33},
                             {EData::kReals, 150, 3, 34},
                             {EData::kNotFinite, 80, 2, 35},
                             {EData::kWideGrid, 200, 2, 36}});
  for (const CConfig& c : table)
    for (int32_t linkage : kAllLinkages) {
      SCOPED_TRACE(testing::Message() << "data " << static_cast<int>(c.data) << " n " << c.n
                                      << " seed " << c.seed << " linkage " << linkage);
      const TVector<CCase> cases = MakeCases(Generate(c.data, c.n, c.dims, c.seed));
      TVector<int32_t> all(c.n);
      for (int32_t g = 0; g < c.n; ++g) all[g] = c.n - g;
      std::vector<std::wstring> outcomes[2];
      for (int mode = 0; mode < 2; ++mode) {
        CHierarchicalEngineLite lite;
        lite.SetReferenceMode(mode == 1);
        lite.SetNumVariables(c.dims);
        lite.AddCases(cases);
        lite.AddRequests(linkage, all);
        for (int32_t g = 1; g <= c.n; ++g) {
          std::wstring error;
          const int32_t status = LiteStatus(lite, g, linkage, error);
          std::wstring line = std::to_wstring(status) + L"|" + error + L"|";
          for (int32_t label : ToStd(lite.GetMemberships())) line += std::to_wstring(label) + L",";
          outcomes[mode].push_back(line);
        }
      }
      EXPECT_EQ(outcomes[0], outcomes[1]);
    }
}

}  // namespace

namespace {

// Distances |i - j| that count how often they are compared, and an observer
// that keeps nothing: enough to see when the agglomeration asks its poll.
struct CCountingDistances {
  mutable int64_t compared = 0;
  double Compared(int32_t i, int32_t j) const {
    ++compared;
    return static_cast<double>(j - i);
  }
  template <class Before>
  void Merge(int32_t, int32_t, const CActivePositions&, Before) {}
};
struct CIgnoringObserver {
  void Merged(int32_t, int32_t, double, int32_t, const CActivePositions&) {}
};

// The first scan of every row is as long as many merges: the host is asked
// for a cancel between its rows, not only once it has ended.
TEST(NearestNeighbourAgglomerationTest, TheFirstScanPollsBetweenRows) {
  CCountingDistances distances;
  CIgnoringObserver observer;
  constexpr int32_t n = 200;
  int64_t comparedAtPoll = -1;
  CCancelPoll cancel(
      [&] {
        comparedAtPoll = distances.compared;
        return true;
      },
      0.0);
  EXPECT_EQ(AgglomerateByNearestNeighbours(distances, n, 1, observer, &cancel), n);
  EXPECT_TRUE(cancel.WasCanceled());
  EXPECT_GE(comparedAtPoll, 0);
  EXPECT_LT(comparedAtPoll, int64_t{n} * (n - 1) / 2 / 10);
}

}  // namespace
