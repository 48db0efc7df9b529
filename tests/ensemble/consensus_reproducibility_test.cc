// The consensus reproducibility that the ensemble engine keeps per number of
// groups: the figure of the report's first-step line, with or without a window.
#include <gtest/gtest.h>

#include <string>

#include "ensemble/ensemble_engine_impl.h"
#include "tests/ensemble/ensemble_test_util.h"
#include "tests/support/recording_window.h"

namespace {

// Six cases in two far-apart places. The first custom solution splits them
// there, the second also splits off the first two cases; every first-step
// replication for two groups finds the split between the places.
void TwoPlaces(CEnsembleEngineImpl& engine, int32_t maxGroups) {
  engine.SetVariableLabels({L"v"});
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = maxGroups,
                        .customEnsemble = true,
                        .randomSeed = 9});
  engine.SetCustomEnsembleInfo(Ints({2, 3}));
  for (int32_t i = 0; i < 6; ++i) {
    TVector<double> v(1);
    v[0] = (i < 3 ? 0.0 : 100.0) + i;
    engine.AddCase(i + 1, v);
    engine.AddCustomEnsembleCase(i + 1, Ints({i < 3 ? 1 : 2, i < 2 ? 1 : i < 3 ? 2 : 3}));
  }
}

TEST(ConsensusReproducibility, IsTheFirstStepFigureOfTheReport) {
  CEnsembleEngineImpl engine;
  TwoPlaces(engine, 3);
  CRecordingWindow window;
  std::wstring error;
  ASSERT_EQ(engine.Estimate(&window, error), 0) << error;

  // Thirty identical partitions agree 1 with each other: the mean agreement
  // with the other 29 is 1 plus the score noise (below 0.001) divided by 29.
  const double two = engine.ConsensusReproducibility(2);
  EXPECT_GE(two, 1.0);
  EXPECT_LT(two, 1.0 + 0.001 / 29);

  const std::wstring report = window.Report();
  const std::wstring line = L"Reproducibility in first clustering step is ";
  size_t at = 0;
  for (int32_t k = 2; k <= 3; ++k) {
    at = report.find(line, at);
    ASSERT_NE(at, std::wstring::npos) << k;
    at += line.size();
    wchar_t shown[16];
    std::swprintf(shown, 16, L"%.1f%%.", 100.0 * engine.ConsensusReproducibility(k));
    EXPECT_EQ(report.substr(at, std::wcslen(shown)), shown) << k;
  }

  CEnsembleEngineImpl silent;
  TwoPlaces(silent, 3);
  ASSERT_EQ(silent.Estimate(nullptr, error), 0) << error;
  for (int32_t k = 2; k <= 3; ++k)
    EXPECT_EQ(silent.ConsensusReproducibility(k), engine.ConsensusReproducibility(k)) << k;
  EXPECT_FALSE(silent.HoldsSolution(4));
}

}  // namespace
