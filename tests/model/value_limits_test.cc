// Values the engines cannot compute with: NaN and infinity are refused when a
// case arrives, and data so large that squared distances or sums of squares
// overflow are refused when an estimation starts, in all three engines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ensemble/ensemble_engine_impl.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/kmeans_engine_impl.h"
#include "model/value_limits.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// 2 to 3 groups, every engine with its usual parameters.
void Configure(CKMeansEngineImpl& e) { e.SetParameters({.minGroups = 2,
                                                        .maxGroups = 3,
                                                        .numReplications = 5,
                                                        .maxIterations = 20,
                                                        .minGroupSize = 1,
                                                        .randomSeed = 7,
                                                        .tabulateAllSolutions = true}); }
void Configure(CHierarchicalEngineImpl& e) { e.SetParameters({.minGroups = 2,
                                                              .maxGroups = 3,
                                                              .linkage = orvane::LM_AVERAGE,
                                                              .tabulateAllSolutions = true}); }
// The ensemble takes its runs one by one besides its parameters. One k-means and one hierarchical
// run let the typed tests cover a mix of both kinds.
void Configure(CEnsembleEngineImpl& e) {
  e.SetParameters({.minGroups = 2, .maxGroups = 3, .randomSeed = 7, .tabulateAllSolutions = true});
  e.AddKMeansRun(2, 0);
  e.AddHierarchicalRun(3, orvane::LM_COMPLETE);
}

// Holds one engine of the type under test with a window and an error text, built afresh for each
// test. The typed tests reach these members through this->, because the base class depends on the
// type parameter.
template <typename Engine>
class ValueLimitsTest : public ::testing::Test {
 protected:
  // Cases are numbered from 1 in column order, so the sixth value is the one a message calls case
  // 6. The engine's type picks the Configure overload; one for a further engine must stand above
  // this template, where ordinary lookup can find it.
  void Load(std::initializer_list<double> column) {
    engine_.SetVariableLabels({L"x"});
    int32_t number = 1;
    for (double x : column) engine_.AddCase(number++, Values({x}));
    Configure(engine_);
  }
  // The clock is local while the engine outlives this call, so the engine's pointer to it is
  // cleared before returning.
  int32_t Estimate() {
    const CFixedClock clock;
    engine_.SetClock(&clock);
    const int32_t status = engine_.Estimate(&window_, error_);
    engine_.SetClock(nullptr);
    return status;
  }

  Engine engine_;
  CRecordingWindow window_;
  std::wstring error_;
};

using Engines = ::testing::Types<CKMeansEngineImpl, CHierarchicalEngineImpl, CEnsembleEngineImpl>;
TYPED_TEST_SUITE(ValueLimitsTest, Engines);

// The sign of a NaN is not shown, so both NaN rows expect plain nan, while infinity keeps its
// minus sign. The message counts variables from 1 and gives the case number exactly as passed.
TYPED_TEST(ValueLimitsTest, NonFiniteValuesAreRefusedWhenACaseArrives) {
  const struct {
    double value;
    const wchar_t* message;
  } rows[] = {
      {kNaN, L"Case 12 has the value nan for variable 2 (b); values must be finite numbers."},
      {-kNaN, L"Case 12 has the value nan for variable 2 (b); values must be finite numbers."},
      {kInf, L"Case 12 has the value inf for variable 2 (b); values must be finite numbers."},
      {-kInf, L"Case 12 has the value -inf for variable 2 (b); values must be finite numbers."},
  };
  this->engine_.SetVariableLabels({L"a", L"b", L"c"});
  for (const auto& row : rows) {
    try {
      this->engine_.AddCase(12, Values({1.0, row.value, 3.0}));
      ADD_FAILURE() << "no failure for " << row.value;
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), row.message);
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  }
  // All four refused calls must leave the store empty, and number 12 must still be free for the
  // case below.
  EXPECT_EQ(this->engine_.CaseStore().NumCases(), 0);
  // The square of 1e300 overflows, yet the case is accepted: magnitude is judged only when an
  // estimation starts, since the limit depends on the number of cases.
  this->engine_.AddCase(12, Values({1.0, -1e300, 3.0}));  // large but finite: taken
  EXPECT_EQ(this->engine_.CaseStore().NumCases(), 1);
}

TYPED_TEST(ValueLimitsTest, DataWhoseSquaresOverflowAreRefusedBeforeAnySolution) {
  // Squares of 1e160 overflow; the check happens before any solution is kept.
  // The safe magnitude is sqrt(DBL_MAX / 16) / 6 = 5.5865866e152, shown a
  // hundred-thousandth lower.
  this->Load({0, 1e160, 2e160, 3e160, 1e161, 1.1e161});
  // Five of the six values exceed the limit; the message names the largest of them, 1.1e161.
  EXPECT_EQ(this->Estimate(), E_FAIL);
  EXPECT_EQ(this->error_,
            L"Case 6 has the value 1.1e+161 for variable 1 (x), too large for the squared distances and "
            L"sums of squares of 6 cases to be represented; with 6 cases and 1 variable, values up to "
            L"5.58653e+152 in magnitude are safe.");
  for (int32_t k = 2; k <= 3; ++k) EXPECT_FALSE(this->engine_.HoldsSolution(k)) << k;
}

TYPED_TEST(ValueLimitsTest, DataAtTheLimitGiveFiniteReportsAndFullMemberships) {
  // n² M² = DBL_MAX / 16 - a little for six cases: every number stays finite.
  const double m = 5.585e152;
  this->Load({-m, -0.5 * m, 0, 0.3 * m, 0.9 * m, m});
  ASSERT_EQ(this->Estimate(), 0) << this->error_;
  // An overflow would print as inf, and a difference or ratio of two infinities as nan, so
  // searching the text catches both. The only variable label is x, which cannot match by accident.
  const std::wstring report = this->window_.Report();
  EXPECT_EQ(report.find(L"inf"), std::wstring::npos) << report;
  EXPECT_EQ(report.find(L"nan"), std::wstring::npos) << report;
  for (int32_t k = 2; k <= 3; ++k) {
    ASSERT_TRUE(this->engine_.HoldsSolution(k)) << k;
    const TVector<int32_t> groups = this->engine_.SolutionMemberships(k);
    // Memberships count from 0, and a negative one marks a case without a group. This catches
    // distances that no longer compare properly and so leave a case unassigned.
    for (int32_t c = 0; c < groups.Size(); ++c) EXPECT_GE(groups[c], 0) << k << " " << c;
    const TVector<CCase> means = this->engine_.SolutionMeans(k);
    for (int32_t g = 0; g < means.Size(); ++g) EXPECT_TRUE(std::isfinite(means[g].Variables()[0]));
  }
}

// A plain TEST does not use the fixture template above. Typed suites are registered with an index
// after their name, as in ValueLimitsTest/0, so sharing the name causes no clash.
TEST(ValueLimitsTest, TheLimitSumsOverVariablesAndGrowsWithTheCases) {
  // Answers whether Check throws for one row of magnitudes. The number of cases is passed
  // separately, so 1000 cases can be tried without building 1000 rows.
  const auto refused = [](int32_t numCases, std::initializer_list<double> magnitudes) {
    CMagnitudeCheck check(static_cast<int32_t>(magnitudes.size()));
    check.Add(Values(magnitudes).Data(), static_cast<int32_t>(magnitudes.size()), 0);
    try {
      check.Check(numCases, {}, [](int64_t) { return std::wstring(L"Case 1"); });
      return false;
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Code(), E_FAIL);
      return true;
    }
  };
  const double edge = std::sqrt(DBL_MAX / 16);  // one case, one variable
  // The limit is n² times the sum of squared magnitudes against DBL_MAX / 16. Staying 0.1% to
  // either side of the edge keeps rounding from deciding the result.
  EXPECT_FALSE(refused(1, {edge * 0.999}));
  EXPECT_TRUE(refused(1, {edge * 1.001}));
  // 0.8² + 0.8² = 1.28 times the allowed sum, although each variable alone uses only 0.64 of it.
  EXPECT_TRUE(refused(1, {edge * 0.8, edge * 0.8}));  // each alone would pass
  // With 1000 cases the edge shrinks a thousandfold: 1000 / 999 lies just above 1 and is refused,
  // 1000 / 1001 just below and passes.
  EXPECT_TRUE(refused(1000, {edge / 999}));
  EXPECT_FALSE(refused(1000, {edge / 1001}));
  EXPECT_FALSE(refused(0, {kInf}));  // no case, nothing to compute
}

// Start means do not come in through AddCase, so they need their own finiteness check. It must
// fail in AddUserGroupMeans itself, without waiting for Estimate. The second mean, built with
// number 1, is reported as group 2.
TEST(ValueLimitsTest, UserStartMeansMustBeFinite) {
  CKMeansEngineImpl engine;
  engine.SetVariableLabels({L"a", L"b"});
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 3,
                        .numReplications = 1,
                        .maxIterations = 10,
                        .minGroupSize = 1,
                        .startStrategy = 6,
                        .randomSeed = 7});
  try {
    engine.AddUserGroupMeans(2, VectorOf({CCase(0, Values({1, 2})), CCase(1, Values({3, kInf}))}));
    ADD_FAILURE() << "no failure";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Message(), L"The user start group means for 2 groups have the value inf for variable 2 (b) in "
                           L"group 2; values must be finite numbers.");
    EXPECT_EQ(e.Code(), E_FAIL);
  }
}

}  // namespace
