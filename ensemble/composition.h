#pragma once
// Composition of the ensemble: the base solutions on which the consensus
// clustering works, either performed from the run list by the lite runners or
// taken from the host's custom ensemble, with one "Ensemble Composition and
// Group Sizes" entry sent per solution.
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/ensemble_progress.h"
#include "ensemble/ensemble_run.h"
#include "foundation/clock.h"
#include "model/ensemble_case.h"

// An ensemble: one record per case, in case order, holding the case's 0-based
// group in every solution; numGroups holds each solution's number of groups,
// in the same order.
struct CComposedEnsemble {
  TVector<CEnsembleCase> cases;
  std::vector<int32_t> numGroups;
};

// The report names of the k-means starts and of the linkages; empty for a
// value without a name.
const wchar_t* StartStrategyName(int32_t startStrategy);
const wchar_t* LinkageName(int32_t linkage);

// Performs the runs in order over cases, a k-means run at position j with seed
// randomSeed + j. A run that asks for more groups than the cases allow is
// reported and left out; a runner failure raises its message and code.
// Polls for a cancel after every run; on one, answers the runs done so far.
// clock serves the k-means runner for a seed of 0. The runners use threads
// (the engines' thread setting) and, with reference set, their
// straightforward computations; neither changes the ensemble.
CComposedEnsemble ComposeFromRuns(const std::vector<CEnsembleRun>& runs,
                                  const TVector<CCase>& cases, int32_t numVariables,
                                  int32_t randomSeed, const IClock& clock,
                                  CEnsembleProgress& progress, int32_t threads = 1,
                                  bool reference = false);

// The custom ensemble over the first numCases custom cases. Fewer custom cases
// raise E_INVALIDARG, a missing entry the ensemble case's access error, and an
// entry that a later list of numbers of groups no longer allows E_FAIL naming
// the case, the 1-based id, the solution and its number of groups.
CComposedEnsemble ComposeFromCustom(const std::vector<int32_t>& numGroups,
                                    const std::vector<CEnsembleCase>& customCases, int32_t numCases,
                                    CEnsembleProgress& progress);

// The error raised for a custom group id (as the host gave it, 1-based) that
// the solution's number of groups does not allow.
[[noreturn]] void ThrowInvalidCustomId(int32_t caseNumber, int32_t id, int32_t solution,
                                       int32_t groups);
