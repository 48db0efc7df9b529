#pragma once
// The data and the analyses that the native build and Orvane.dll under Wine
// both run, so that their reports and results can be compared. Standard C++
// only: both builds include it.
#include <cstdint>

struct CFixtureCase {
  int32_t number;
  double values[3];
};

// Three loose groups and two cases between them.
inline constexpr CFixtureCase kFixtureCases[] = {
    {101, {1.0, 2.0, 0.5}},   {102, {1.5, 1.8, 0.7}},   {103, {0.8, 2.2, 0.4}},
    {104, {1.2, 2.5, 0.9}},   {105, {6.0, 7.5, 3.1}},   {106, {6.4, 7.1, 2.8}},
    {107, {5.8, 6.9, 3.3}},   {108, {6.1, 7.8, 3.0}},   {109, {11.0, 1.0, 6.2}},
    {110, {10.5, 1.4, 5.9}},  {111, {11.3, 0.7, 6.5}},  {112, {3.5, 4.0, 1.9}},
    {113, {8.2, 3.9, 4.4}},   {114, {0.9, 1.7, 0.6}},
};
inline constexpr int kFixtureNumCases = sizeof(kFixtureCases) / sizeof(kFixtureCases[0]);
inline constexpr int kFixtureNumVariables = 3;
inline const wchar_t* const kFixtureLabels[kFixtureNumVariables] = {L"Alpha", L"Beta", L"Gamma"};

struct CKMeansScenario {
  const char* name;
  int32_t minGroups, maxGroups, replications, iterations, minGroupSize;
  double outlierDistance;
  int32_t start, seed;
  bool sortedDeviations, tabulateAll;
  int cancelAtPoll;  // 0: runs to the end
};

inline constexpr CKMeansScenario kKMeansScenarios[] = {
    {"kmeans-mixed", 2, 4, 5, 20, 1, 0.0, 3, 4242, true, true, 0},
    {"kmeans-random-outliers", 2, 3, 3, 10, 2, 3.0, 4, 77, false, false, 0},
    {"kmeans-density-cancelled", 2, 4, 4, 20, 1, 0.0, 2, 5, false, true, 9},
};

// A larger, tie-heavy data set for the fast k-means path: 2600 cases of 4
// variables on a grid of halves around three centres, every seventh case a
// copy of an earlier one. The native build runs these analyses with the
// reference computation, the DLL with its fast path, so their dumps agreeing
// shows the fast path gives the reference's bits on Windows too.
inline constexpr int kLargeFixtureNumCases = 2600;
inline constexpr int kLargeFixtureNumVariables = 4;
inline const wchar_t* const kLargeFixtureLabels[kLargeFixtureNumVariables] = {L"P", L"Q", L"R", L"S"};

inline void LargeFixtureValues(int i, double values[kLargeFixtureNumVariables]) {
  const int source = i % 7 == 6 ? (i * 13) % i : i;
  uint32_t h = static_cast<uint32_t>(source) * 2654435761u + 12345u;
  for (int v = 0; v < kLargeFixtureNumVariables; ++v) {
    h = h * 1664525u + 1013904223u;
    values[v] = static_cast<double>((h >> 16) % 7) * 0.5 + 4.0 * (source % 3) * (v % 2);
  }
}

inline constexpr CKMeansScenario kLargeKMeansScenarios[] = {
    {"kmeans-large-mixed-outliers", 2, 6, 6, 30, 1, 2.0, 3, 31, false, true, 0},
    {"kmeans-large-hierarchical-unmet-size", 3, 7, 4, 25, 200, 0.0, 1, 32, true, false, 0},
    {"kmeans-large-distance-cancelled", 2, 9, 5, 40, 1, 0.0, 0, 33, false, false, 23},
};

struct CHierarchicalScenario {
  const char* name;
  int32_t minGroups, maxGroups, linkage;
  bool sortedDeviations, tabulateAll;
};

inline constexpr CHierarchicalScenario kHierarchicalScenarios[] = {
    {"hierarchical-average", 2, 4, 1, true, false},
    {"hierarchical-complete", 2, 3, 2, false, true},
};

struct CEnsembleRunRequest {
  bool kmeans;  // else hierarchical
  int32_t numGroups;
  int32_t method;  // start strategy or linkage
};

struct CEnsembleScenario {
  const char* name;
  int32_t minGroups, maxGroups, seed;
  bool sortedDeviations, tabulateAll;
  CEnsembleRunRequest runs[5];
  bool custom;  // use the custom ensemble below instead of the runs
  // On the tied grid data below (its custom ensemble: the grid values plus 1
  // as the groups); the native build runs these with the engine's reference
  // consensus, the DLL with its default one, so the comparison covers both.
  bool grid = false;
  int cancelAtPoll = 0;  // 0: runs to the end
};

inline constexpr CEnsembleScenario kEnsembleScenarios[] = {
    {"ensemble-runs", 2, 4, 99, true, true,
     {{true, 2, 0}, {true, 3, 2}, {true, 4, 1}, {false, 3, 2}, {false, 2, 0}}, false},
    {"ensemble-custom", 2, 3, 8, false, true, {}, true},
    {"ensemble-grid-runs", 2, 5, 31, false, true,
     {{true, 3, 0}, {true, 4, 1}, {true, 5, 2}, {false, 4, 2}, {true, 6, 0}}, false, true},
    {"ensemble-grid-custom-cancelled", 2, 6, 5, true, false, {}, true, true, 7},
};

// The custom ensemble: three host solutions of 2, 3 and 3 groups, with each
// case's 1-based group in every solution.
inline constexpr int32_t kCustomSolutionGroups[3] = {2, 3, 3};
inline constexpr int32_t kCustomMemberships[kFixtureNumCases][3] = {
    {1, 1, 1}, {1, 1, 1}, {1, 1, 2}, {1, 1, 1}, {1, 2, 2}, {1, 2, 2}, {1, 2, 2},
    {1, 2, 3}, {2, 3, 3}, {2, 3, 3}, {2, 3, 3}, {1, 1, 2}, {2, 3, 2}, {1, 1, 1},
};

// Tied data for the hierarchical comparisons: kGridNumCases cases on a small
// integer grid of three variables, with many duplicates and equal distances.
// The native build runs these with the engine's reference agglomeration, the
// DLL with its default one, so the comparison covers both.
inline constexpr int kGridNumCases = 60;
inline constexpr int32_t GridCaseNumber(int i) { return 1001 + i; }
inline constexpr double GridValue(int i, int v) {
  return v == 0 ? (i * 7) % 5 : v == 1 ? (i * 11) % 4 : (i / 7) % 3;
}

inline constexpr CHierarchicalScenario kHierarchicalGridScenarios[] = {
    {"hierarchical-grid-single", 1, 61, 0, false, false},
    {"hierarchical-grid-average", 2, 12, 1, true, true},
    {"hierarchical-grid-complete", 3, 9, 2, false, true},
};

// The grid's custom ensemble: three solutions of 5, 4 and 3 groups, case i's
// 1-based group in solution s being GridValue(i, s) + 1.
inline constexpr int32_t kGridCustomGroups[3] = {5, 4, 3};
inline constexpr int32_t GridCustomMembership(int i, int s) {
  return static_cast<int32_t>(GridValue(i, s)) + 1;
}
