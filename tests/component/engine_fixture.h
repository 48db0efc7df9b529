#pragma once
// A small data set for the engine tests: six cases in two well separated
// groups, {11, 12, 13} around (4/3, 4/3) and {14, 15, 16} around (31/3, 31/3).
#include <windows.h>

#include <vector>

#include "orvane.h"
#include "tests/component/com_test_support.h"
#include "tests/component/host_check.h"

constexpr LONG kTwoGroupCaseNumbers[6] = {11, 12, 13, 14, 15, 16};
constexpr double kTwoGroupCases[6][2] = {{1, 1}, {1, 2}, {2, 1}, {10, 10}, {10, 11}, {11, 10}};
// The group means, as the engines compute them: the sums divided by the size.
const std::vector<double> kLowGroupMeans = {4.0 / 3.0, 4.0 / 3.0};
const std::vector<double> kHighGroupMeans = {31.0 / 3.0, 31.0 / 3.0};

// Labels x and y, then the six cases; every array with the given lower bound.
// Answers whether every call succeeded.
bool AddTwoGroups(IClusterEngine* engine, LONG lowerBound = 0);

// Creates the class named by progId as riid in engine, queries its
// IClusterResults into results and adds the two-group data set. Answers
// whether all of it succeeded (a failure to create is also checked).
template <typename T>
bool NewTwoGroupEngine(const wchar_t* progId, REFIID riid, TComPtr<T>& engine,
                       TComPtr<IClusterResults>& results) {
  Create(progId, riid, engine);
  CHECK(engine);
  if (!engine) return false;
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
  return AddTwoGroups(engine.Get());
}

// Checks that GetNumGroups succeeds and answers min and max (both written:
// the values passed in differ from them).
void CheckRange(IClusterResults* results, LONG min, LONG max);

// The group of each case from a GetGroups membership array, checked to be the
// two-group partition (either labelling); the means must match it.
void CheckTwoGroupSolution(IClusterResults* results, LONG expectedFirstGroup);
