#pragma once
// Conversions between numpy arrays and the engines' inputs and results, for
// the orvane module. The Python layer has checked shapes and values already;
// these only copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/basic_exception.h"
#include "foundation/vector.h"
#include "model/case.h"

using CValueArray = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;
using CIntArray = pybind11::array_t<int32_t, pybind11::array::c_style | pybind11::array::forcecast>;

// Row i of a 2-D array of doubles as an engine vector.
TVector<double> RowValues(const CValueArray& values, pybind11::ssize_t i);

// The rows of a k x V array as group means, record j holding group j's means
// and j as its case number (the engines' form of user means).
TVector<CCase> GroupRecords(const CValueArray& means);

// Hands the labels and, in row order, the cases to an engine's computation
// class. REQUIRES: values is N x V, caseNumbers has N entries, V labels.
template <typename Engine>
void FeedCases(Engine& engine, const CValueArray& values, const CIntArray& caseNumbers,
               const std::vector<std::wstring>& labels) {
  engine.SetVariableLabels(labels);
  engine.ReserveCases(static_cast<int32_t>(values.shape(0)), static_cast<int32_t>(values.shape(1)));
  const auto numbers = caseNumbers.unchecked<1>();
  for (pybind11::ssize_t i = 0; i < values.shape(0); ++i)
    engine.AddCase(numbers(i), RowValues(values, i));
}

// The means of a solution as a k x V array.
pybind11::array_t<double> MeansArray(const TVector<CCase>& means, int32_t numVariables);
// A membership vector (0-based groups, -1 unassigned) as a numpy int32 array.
pybind11::array_t<int32_t> MembershipArray(const TVector<int32_t>& memberships);

// Raises orvane.EngineError with the engine's message and code.
[[noreturn]] void RaiseEngineError(const std::wstring& message, int32_t code);

// Every solution that engine holds for k = minGroups..maxGroups, ascending,
// each a dict with "k", "means" and "memberships" (over the cases of the
// estimation).
template <typename Engine>
pybind11::list CollectSolutions(const Engine& engine, int32_t minGroups, int32_t maxGroups) {
  pybind11::list solutions;
  const int32_t numVariables = engine.CaseStore().NumVariables();
  for (int64_t k = minGroups; k <= maxGroups; ++k) {
    const int32_t groups = static_cast<int32_t>(k);
    if (!engine.HoldsSolution(groups)) continue;
    pybind11::dict solution;
    solution["k"] = groups;
    solution["means"] = MeansArray(engine.SolutionMeans(groups), numVariables);
    solution["memberships"] = MembershipArray(engine.SolutionMemberships(groups));
    solutions.append(solution);
  }
  return solutions;
}
