// Runs the shared fixture's analyses on the engines directly and writes the
// dump that the Wine host writes for the same analyses through Orvane.dll.
#include <cstdio>
#include <string>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "kmeans/kmeans_engine_impl.h"
#include "model/results.h"
#include "tests/component/fixture_engine_fill.h"
#include "tests/component/report_dump.h"
#include "tests/component/report_fixture.h"
#include "tests/component/scenario_estimation.h"
#include "tests/support/recording_window.h"

namespace {

// Each scenario gets an engine of its own, which is filled, given its parameters and estimated
// once; the recorded window calls and the solutions it holds then become the plain structures that
// DumpEstimation prints. main joins these texts in the order of the scenario tables and writes
// them as one file, so changing the order of tables or solutions changes the output that gets
// compared. Window calls are reduced to one letter each, and a kind without a case in the switch
// would appear as a question mark.
std::vector<CDumpCall> Calls(const CRecordingWindow& window) {
  std::vector<CDumpCall> calls;
  for (const CRecordingWindow::CCall& call : window.Calls()) {
    char kind = '?';
    switch (call.kind) {
      case CRecordingWindow::ECall::kShowProgress: kind = 'S'; break;
      case CRecordingWindow::ECall::kAddMessage: kind = 'M'; break;
      case CRecordingWindow::ECall::kPumpCheckIsCanceled: kind = 'P'; break;
      case CRecordingWindow::ECall::kPumpUntilClose: kind = 'U'; break;
      case CRecordingWindow::ECall::kHideProgress: kind = 'H'; break;
      case CRecordingWindow::ECall::kSetStatusMessage: kind = 'T'; break;
    }
    calls.push_back({kind, call.text, call.progress});
  }
  return calls;
}

// Reads the solutions back in ascending number of groups, copying the engine's vectors into
// standard ones.
template <typename Engine>
std::vector<CDumpSolution> Solutions(const Engine& engine, const CSolutionRange& range) {
  std::vector<CDumpSolution> solutions;
  // An empty range, with its minimum above its maximum, gives no passes. The cap at 100 bounds the
  // loop for a very wide range and also stops k before it could overflow at a maximum of
  // INT32_MAX.
  for (int32_t k = range.Min(); k <= range.Max() && k < 100; ++k) {
    // A size inside the range need not have a solution, for instance after a cancelled run, so it
    // is left out of the dump.
    if (!engine.HoldsSolution(k)) continue;
    const CGroupsResult r = GetGroups(range, engine, k);
    CDumpSolution s{k, {}, {}, {}};
    for (int32_t i = 0; i < r.groupVariables.Size(); ++i) s.means.push_back(r.groupVariables[i]);
    for (int32_t i = 0; i < r.caseNumbers.Size(); ++i) s.caseNumbers.push_back(r.caseNumbers[i]);
    for (int32_t i = 0; i < r.memberships.Size(); ++i) s.memberships.push_back(r.memberships[i]);
    solutions.push_back(s);
  }
  return solutions;
}

// The dump of an estimation, with the engine's solutions over range.
template <typename Engine>
std::string DumpRun(const char* name, const Engine& engine, const CScenarioEstimation& run,
                    const CSolutionRange& range, const CDumpEnsemble* ensemble = nullptr) {
  return DumpEstimation(name, run.status, Calls(run.window), range.Min(), range.Max(), Solutions(engine, range),
                        ensemble);
}

// The range of groups minGroups..maxGroups.
CSolutionRange Range(int32_t minGroups, int32_t maxGroups) {
  CSolutionRange range;
  range.Set(minGroups, maxGroups);
  return range;
}

// The scenario's estimation on engine, filled by fill, with or without the
// reference computation.
template <typename Engine, typename Scenario, typename FillFn>
CScenarioEstimation EstimateFilled(Engine& engine, const Scenario& s, bool reference, FillFn fill, int cancelAtPoll) {
  // The mode, the cases and the parameters must all be in place before the last line, because
  // constructing CScenarioEstimation is what runs Estimate.
  engine.SetReferenceMode(reference);
  fill(engine);
  engine.SetParameters(ScenarioParameters(s));
  return CScenarioEstimation(engine, cancelAtPoll);
}

// One k-means scenario on an engine filled by fill, as its dump.
template <typename FillFn>
std::string DumpKMeans(const CKMeansScenario& s, bool reference, FillFn fill) {
  CKMeansEngineImpl engine;
  const CScenarioEstimation run = EstimateFilled(engine, s, reference, fill, s.cancelAtPoll);
  CSolutionRange range = Range(s.minGroups, s.maxGroups);
  // Only a run with status 0 replaces the requested range by the one actually estimated; with
  // another status the dump shows the scenario's own range.
  if (run.status == 0) {
    int32_t min = 0, max = 0;
    engine.GetEstimatedRange(min, max);
    range.Set(min, max);
  }
  return DumpRun(s.name, engine, run, range);
}

// One hierarchical scenario on an engine filled by fill, as its dump.
template <typename FillFn>
std::string DumpHierarchical(const CHierarchicalScenario& s, bool reference, FillFn fill) {
  CHierarchicalEngineImpl engine;
  // Hierarchical scenarios have no cancel field, so 0 lets them run to the end.
  const CScenarioEstimation run = EstimateFilled(engine, s, reference, fill, 0);
  // The requested range is printed as it stands, even beyond the data: hierarchical-grid-single
  // asks for 1..61 on 60 cases, and Solutions drops whatever size the engine does not hold.
  return DumpRun(s.name, engine, run, Range(s.minGroups, s.maxGroups));
}

// One ensemble scenario on the fixture or the grid, with its base runs or its
// custom ensemble, as its dump.
std::string DumpEnsemble(const CEnsembleScenario& s) {
  CEnsembleEngineImpl engine;
  // The grid flag selects both the data and the computation: grid scenarios use the reference
  // consensus, the others the default one.
  engine.SetReferenceMode(s.grid);
  if (s.grid)
    FillGridFixture(engine);
  else
    FillFixture(engine);
  engine.SetParameters(ScenarioParameters(s));
  if (s.custom) {
    // The custom ensemble of the data set: three solutions, each case's groups.
    TVector<int32_t> groups(3);
    for (int i = 0; i < 3; ++i) groups[i] = s.grid ? kGridCustomGroups[i] : kCustomSolutionGroups[i];
    // The number of groups in each of the three solutions is given first, then one row of 1-based
    // groups per case.
    engine.SetCustomEnsembleInfo(groups);
    for (int c = 0; c < (s.grid ? kGridNumCases : kFixtureNumCases); ++c) {
      // On the grid, c = 8 is case 1009 with groups 2, 1 and 2: 56 % 5 = 1, 88 % 4 = 0 and (8 / 7)
      // % 3 = 1, each plus 1.
      TVector<int32_t> ids(3);
      for (int i = 0; i < 3; ++i) ids[i] = s.grid ? GridCustomMembership(c, i) : kCustomMemberships[c][i];
      engine.AddCustomEnsembleCase(s.grid ? GridCaseNumber(c) : kFixtureCases[c].number, ids);
    }
  } else {
    // The array has five slots and each is added, so a scenario that lists fewer runs would add
    // the zeroed rest as hierarchical runs of 0 groups. The method is a start strategy for k-means
    // and a linkage otherwise.
    for (const CEnsembleRunRequest& request : s.runs) {
      if (request.kmeans) engine.AddKMeansRun(request.numGroups, request.method);
      else engine.AddHierarchicalRun(request.numGroups, request.method);
    }
  }
  const CScenarioEstimation run(engine, s.cancelAtPoll);
  CDumpEnsemble ensemble;
  TVector<int32_t> groups, cases, memberships;
  // The ensemble is read after the estimation, so the base runs' memberships can be part of it.
  engine.GetEnsembleInfo(ensemble.numSolutions, groups, cases, memberships);
  ensemble.solutionGroups.assign(groups.Data(), groups.Data() + groups.Size());
  ensemble.caseNumbers.assign(cases.Data(), cases.Data() + cases.Size());
  ensemble.memberships.assign(memberships.Data(), memberships.Data() + memberships.Size());
  return DumpRun(s.name, engine, run, Range(s.minGroups, s.maxGroups), &ensemble);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage and 1 means the output could not be opened.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::string out;
  // The second argument selects the reference computation: off for the small fixture, on for the
  // large and the grid data.
  for (const CKMeansScenario& s : kKMeansScenarios)
    out += DumpKMeans(s, false, [](CKMeansEngineImpl& e) { FillFixture(e); });
  for (const CKMeansScenario& s : kLargeKMeansScenarios)
    out += DumpKMeans(s, true, [](CKMeansEngineImpl& e) { FillLargeFixture(e); });
  for (const CHierarchicalScenario& s : kHierarchicalScenarios)
    out += DumpHierarchical(s, false, [](CHierarchicalEngineImpl& e) { FillFixture(e); });
  for (const CHierarchicalScenario& s : kHierarchicalGridScenarios)
    out += DumpHierarchical(s, true, [](CHierarchicalEngineImpl& e) { FillGridFixture(e); });
  for (const CEnsembleScenario& s : kEnsembleScenarios) out += DumpEnsemble(s);
  // Binary mode keeps line ends as they are on Windows too, so that files from different builds
  // can be compared byte by byte.
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  return 0;
}
