// The Wine half of the comparison with the native build: runs the shared
// fixture's analyses through Orvane.dll and writes the same dump.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/host_progress_window.h"
#include "tests/component/report_dump.h"
#include "tests/component/report_fixture.h"

namespace {

// VARIANT_TRUE is -1, so a plain conversion of true, which gives 1, would not be equal to it.
VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Reduces each recorded window call to a letter, its text and its progress, in the order the calls
// came. The order matters because the dump is meant to show the same sequence as the native build.
std::vector<CDumpCall> Calls(const CHostProgressWindow& window) {
  std::vector<CDumpCall> calls;
  for (const CHostProgressWindow::CCall& call : window.Calls()) {
    // A kind the switch does not list keeps this letter, the same one kOther gets.
    char kind = '?';
    switch (call.kind) {
      case CHostProgressWindow::EKind::kShow: kind = 'S'; break;
      case CHostProgressWindow::EKind::kMessage: kind = 'M'; break;
      case CHostProgressWindow::EKind::kPoll: kind = 'P'; break;
      case CHostProgressWindow::EKind::kPumpUntilClose: kind = 'U'; break;
      case CHostProgressWindow::EKind::kHide: kind = 'H'; break;
      case CHostProgressWindow::EKind::kStatus: kind = 'T'; break;
      case CHostProgressWindow::EKind::kOther: kind = '?'; break;
    }
    calls.push_back({kind, call.text, call.progress});
  }
  return calls;
}

// Passes the labels, then the cases, with three values each in label order. The arrays stay owned
// by their holders here and are destroyed at the end of each scope.
void Fill(IClusterEngine* engine) {
  CSafeArray labels(MakeStrings({kFixtureLabels[0], kFixtureLabels[1], kFixtureLabels[2]}));
  engine->SetVariableLabels(labels.Address());
  for (const CFixtureCase& c : kFixtureCases) {
    CSafeArray values(MakeDoubles({c.values[0], c.values[1], c.values[2]}));
    VARIANT_BOOL ok = VARIANT_FALSE;
    engine->AddCase(c.number, values.Address(), nullptr, &ok);
  }
}

// Takes the same steps as Fill, but computes values and case numbers from the index instead of
// reading a table.
void FillGrid(IClusterEngine* engine) {
  CSafeArray labels(MakeStrings({kFixtureLabels[0], kFixtureLabels[1], kFixtureLabels[2]}));
  engine->SetVariableLabels(labels.Address());
  for (int i = 0; i < kGridNumCases; ++i) {
    CSafeArray values(MakeDoubles({GridValue(i, 0), GridValue(i, 1), GridValue(i, 2)}));
    VARIANT_BOOL ok = VARIANT_FALSE;
    engine->AddCase(GridCaseNumber(i), values.Address(), nullptr, &ok);
  }
}

void FillLarge(IClusterEngine* engine) {
  CSafeArray labels(MakeStrings({kLargeFixtureLabels[0], kLargeFixtureLabels[1], kLargeFixtureLabels[2],
                                 kLargeFixtureLabels[3]}));
  engine->SetVariableLabels(labels.Address());
  for (int i = 0; i < kLargeFixtureNumCases; ++i) {
    double x[kLargeFixtureNumVariables];
    LargeFixtureValues(i, x);
    // The four entries are written out, so a change of kLargeFixtureNumVariables has to be
    // followed here and in the labels above. The index starts at 0 but case numbers start at 1.
    CSafeArray values(MakeDoubles({x[0], x[1], x[2], x[3]}));
    VARIANT_BOOL ok = VARIANT_FALSE;
    engine->AddCase(i + 1, values.Address(), nullptr, &ok);
  }
}

// Walks the range of group counts the engine reports and collects the solutions that exist. A
// count without one, for instance because a cancel came first, is skipped, so the list can be
// shorter than the range. The range itself goes back through min and max for the dump.
std::vector<CDumpSolution> Solutions(IClusterEngine* engine, LONG* min, LONG* max) {
  TComPtr<IClusterResults> results;
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
  results->GetNumGroups(min, max);
  std::vector<CDumpSolution> solutions;
  // The fixed limit keeps the loop short whatever range is reported: from 2 to 500 it would stop
  // after 99.
  for (LONG k = *min; k <= *max && k < 100; ++k) {
    CSafeArray means, cases, groups;
    if (results->GetGroups(k, means.Address(), cases.Address(), groups.Address()) != S_OK) continue;
    CDumpSolution s{k, Doubles(means.Get()), {}, {}};
    // Copying one by one lets each LONG convert to the integer type of the dump's own vectors.
    for (LONG v : Longs(cases.Get())) s.caseNumbers.push_back(v);
    for (LONG v : Longs(groups.Get())) s.memberships.push_back(v);
    solutions.push_back(s);
  }
  return solutions;
}

// Reads the solutions whatever hr says, so a cancelled or failed run is dumped with what it kept.
// A cancel point has to be set on the window before this call.
std::string Run(const char* name, IClusterEngine* engine, CHostProgressWindow& window, const CDumpEnsemble* ensemble) {
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT hr = engine->Estimate(&window, &ok);
  LONG min = 0, max = 0;
  // This needs a statement of its own: it writes min and max, which are arguments of the dump call
  // below, and the order in which arguments are evaluated is not fixed.
  const std::vector<CDumpSolution> solutions = Solutions(engine, &min, &max);
  // The engine's own status: 0 completed, 1 cancelled, or its error code.
  return DumpEstimation(name, hr, Calls(window), min, max, solutions, ensemble);
}

// Runs one k-means scenario through Orvane.dll on an engine filled by fill and
// appends its dump to out; false when the engine cannot be created.
bool DumpKMeans(const CKMeansScenario& s, void (*fill)(IClusterEngine*), std::string& out) {
  TComPtr<IKMeansEngine> engine;
  Create(L"Veltrane.KMeansEngine.1", IID_IKMeansEngine, engine);
  if (!engine) return false;
  fill(engine.Get());
  // s.start is cast by number, so the fixture's values have to agree with those of
  // ENUM_START_STRATEGY.
  engine->SetParameters(s.minGroups, s.maxGroups, s.replications, s.iterations, s.minGroupSize,
                        s.outlierDistance, static_cast<ENUM_START_STRATEGY>(s.start), s.seed,
                        Flag(s.sortedDeviations), Flag(s.tabulateAll));
  CHostProgressWindow window;
  window.CancelAtPoll(s.cancelAtPoll);
  out += Run(s.name, engine.Get(), window, nullptr);
  return true;
}

// One hierarchical scenario, as DumpKMeans.
bool DumpHierarchical(const CHierarchicalScenario& s, void (*fill)(IClusterEngine*), std::string& out) {
  TComPtr<IHierarchicalEngine> engine;
  Create(L"Veltrane.HierarchicalEngine.1", IID_IHierarchicalEngine, engine);
  if (!engine) return false;
  fill(engine.Get());
  engine->SetParameters(s.minGroups, s.maxGroups, static_cast<ENUM_LINKAGE_METHOD>(s.linkage),
                        Flag(s.sortedDeviations), Flag(s.tabulateAll));
  // No cancel point is set here, unlike in DumpKMeans.
  CHostProgressWindow window;
  out += Run(s.name, engine.Get(), window, nullptr);
  return true;
}

}  // namespace

// Collects the dump in memory and writes it at the end, so an engine that cannot be created leaves
// no partial file. Returns 0 on success, 1 when an engine cannot be created or the file cannot be
// opened. The order of the loops is the order of the dump, so it must stay in step with the native
// half.
int WriteFixtureDump(const wchar_t* path) {
  std::string out;
  for (const CKMeansScenario& s : kKMeansScenarios)
    if (!DumpKMeans(s, Fill, out)) return 1;
  for (const CKMeansScenario& s : kLargeKMeansScenarios)
    if (!DumpKMeans(s, FillLarge, out)) return 1;
  for (const CHierarchicalScenario& s : kHierarchicalScenarios)
    if (!DumpHierarchical(s, Fill, out)) return 1;
  for (const CHierarchicalScenario& s : kHierarchicalGridScenarios)
    if (!DumpHierarchical(s, FillGrid, out)) return 1;
  // These scenarios do not go through Run, because the ensemble can only be read back after
  // Estimate and has to be part of the same dump entry.
  for (const CEnsembleScenario& s : kEnsembleScenarios) {
    TComPtr<IEnsembleEngine> engine;
    Create(L"Veltrane.EnsembleEngine.1", IID_IEnsembleEngine, engine);
    if (!engine) return 1;
    if (s.grid)
      FillGrid(engine.Get());
    else
      Fill(engine.Get());
    engine->SetParameters(s.minGroups, s.maxGroups, Flag(s.custom), s.seed, Flag(s.sortedDeviations),
                          Flag(s.tabulateAll));
    // The group counts go in before the cases, because the ids of each case are checked against
    // them.
    if (s.custom && s.grid) {
      CSafeArray groups(MakeLongs({kGridCustomGroups[0], kGridCustomGroups[1], kGridCustomGroups[2]}));
      engine->SetCustomEnsembleInfo(groups.Address());
      for (int i = 0; i < kGridNumCases; ++i) {
        CSafeArray memberships(MakeLongs(
            {GridCustomMembership(i, 0), GridCustomMembership(i, 1), GridCustomMembership(i, 2)}));
        engine->AddCustomEnsembleCase(GridCaseNumber(i), memberships.Address());
      }
    } else if (s.custom) {
      CSafeArray groups(MakeLongs({kCustomSolutionGroups[0], kCustomSolutionGroups[1], kCustomSolutionGroups[2]}));
      engine->SetCustomEnsembleInfo(groups.Address());
      for (int c = 0; c < kFixtureNumCases; ++c) {
        // One row per case, with one group id for each of the three solutions.
        const int32_t* ids = kCustomMemberships[c];
        CSafeArray memberships(MakeLongs({ids[0], ids[1], ids[2]}));
        engine->AddCustomEnsembleCase(kFixtureCases[c].number, memberships.Address());
      }
    } else {
      for (const CEnsembleRunRequest& run : s.runs) {
        // run.method is a start strategy or a linkage method depending on run.kmeans, so the flag
        // decides which cast applies.
        if (run.kmeans) engine->AddKMeansRun(run.numGroups, static_cast<ENUM_START_STRATEGY>(run.method));
        else engine->AddHierarchicalRun(run.numGroups, static_cast<ENUM_LINKAGE_METHOD>(run.method));
      }
    }
    CHostProgressWindow window;
    window.CancelAtPoll(s.cancelAtPoll);
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = engine->Estimate(&window, &ok);
    LONG min = 0, max = 0;
    const std::vector<CDumpSolution> solutions = Solutions(engine.Get(), &min, &max);
    TComPtr<IEnsembleResults> results;
    // Queried after Estimate, when the base runs have produced their memberships.
    engine->QueryInterface(IID_IEnsembleResults, results.PutVoid());
    CDumpEnsemble ensemble;
    CSafeArray groups, cases, memberships;
    LONG numSolutions = 0;
    results->GetEnsembleInfo(&numSolutions, groups.Address(), cases.Address(), memberships.Address());
    ensemble.numSolutions = numSolutions;
    for (LONG v : Longs(groups.Get())) ensemble.solutionGroups.push_back(v);
    for (LONG v : Longs(cases.Get())) ensemble.caseNumbers.push_back(v);
    for (LONG v : Longs(memberships.Get())) ensemble.memberships.push_back(v);
    out += DumpEstimation(s.name, hr, Calls(window), min, max, solutions, &ensemble);
  }
  // Binary mode keeps the line ends as they are in out. Text mode would write each \n as \r\n, and
  // the file would differ from a native dump.
  FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return 1;
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  return 0;
}
