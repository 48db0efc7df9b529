// The ensemble class from start to end: base runs, a custom ensemble with its
// refusals, the ensemble read back, and a cancel.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/engine_fixture.h"
#include "tests/component/host_check.h"
#include "tests/component/host_progress_window.h"

namespace {

// Drives the ensemble COM class against the two-group data set, through base runs it makes itself
// and through a custom ensemble supplied case by case. Each test creates a fresh engine, sets its
// parameters, adds runs or custom cases, and calls Estimate before reading results. The base
// solutions come back through IEnsembleResults, the final grouping through IClusterResults on the
// same object. A recording window stands in for the host where progress calls or a cancel matter.
const wchar_t kEnsemble[] = L"Veltrane.EnsembleEngine.1";
using EKind = CHostProgressWindow::EKind;

struct CEnsembleRead {
  HRESULT hr;
  LONG numSolutions;
  std::vector<LONG> groups, cases, memberships;
};

// Starts from E_FAIL and -1, so a missing interface or an unwritten count can't pass for an
// ensemble of 0 solutions. Each array must exist and start at index 0, even when it has no
// elements.
CEnsembleRead ReadEnsemble(IEnsembleEngine* engine) {
  TComPtr<IEnsembleResults> results;
  engine->QueryInterface(IID_IEnsembleResults, results.PutVoid());
  CEnsembleRead read{E_FAIL, -1, {}, {}, {}};
  if (!results) return read;
  CSafeArray groups, cases, memberships;
  read.hr = results->GetEnsembleInfo(&read.numSolutions, groups.Address(), cases.Address(), memberships.Address());
  for (SAFEARRAY* a : {groups.Get(), cases.Get(), memberships.Get()}) {
    CHECK(a != nullptr);
    if (a) CHECK_EQ(LowerBound(a), 0L);
  }
  read.groups = Longs(groups.Get());
  read.cases = Longs(cases.Get());
  read.memberships = Longs(memberships.Get());
  return read;
}

// When creation fails, results is never queried and stays empty, so the tests need only test
// results before going on.
bool NewEngine(TComPtr<IEnsembleEngine>& engine, TComPtr<IClusterResults>& results) {
  return NewTwoGroupEngine(kEnsemble, IID_IEnsembleEngine, engine, results);
}

const std::vector<LONG> kCaseNumbers(kTwoGroupCaseNumbers, kTwoGroupCaseNumbers + 6);

}  // namespace

HOST_TEST(EnsembleEstimatesFromBaseRuns) {
  TComPtr<IEnsembleEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  if (!results) return;
  // Reading before any run is added succeeds, with 0 solutions and three empty arrays.
  const CEnsembleRead empty = ReadEnsemble(engine.Get());
  CHECK_HR(S_OK, empty.hr);
  CHECK_EQ(empty.numSolutions, 0L);
  CHECK(empty.groups.empty() && empty.cases.empty() && empty.memberships.empty());

  CHECK_HR(S_OK, engine->SetParameters(2, 3, VARIANT_FALSE, 13, VARIANT_TRUE, VARIANT_TRUE));
  CHECK_HR(S_OK, engine->AddKMeansRun(2, SS_DISTANCE));
  CHECK_HR(S_OK, engine->AddHierarchicalRun(2, LM_AVERAGE));
  CHECK_HR(S_OK, engine->AddKMeansRun(3, SS_DENSITY));
  CHostProgressWindow window;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  CHECK(!window.Calls().empty());
  // front() and back() on an empty vector are undefined, and a failed check doesn't end the test.
  if (window.Calls().empty()) return;
  CHECK_EQ(window.Calls().front().text, std::wstring(L"ZOLV (Ensemble) Computation"));
  CHECK(window.Calls().back().kind == EKind::kHide);
  CHECK(window.Count(EKind::kPumpUntilClose) == 1);

  const CEnsembleRead read = ReadEnsemble(engine.Get());
  CHECK_HR(S_OK, read.hr);
  CHECK_EQ(read.numSolutions, 3L);
  // One entry per run, in the order the runs were added: 2, 2 and 3 groups.
  CHECK_EQ(read.groups, (std::vector<LONG>{2, 2, 3}));
  CHECK_EQ(read.cases, kCaseNumbers);
  // Six cases times three solutions.
  CHECK_EQ(read.memberships.size(), 18u);
  if (read.memberships.size() == 18) {
    // Case-major; both two-group runs split the data into its two groups.
    for (int s = 0; s < 2; ++s) {
      // Label of the first case in solution s. The runs may number their groups either way, so the
      // high cases are expected to have the other zero-based label, 1 - low. For case index 4 in
      // solution 1 the entry read is 4 * 3 + 1 = 13.
      const LONG low = read.memberships[s];
      for (int c = 0; c < 6; ++c) CHECK_EQ(read.memberships[c * 3 + s], c < 3 ? low : 1 - low);
    }
  }
  CheckRange(results.Get(), 2, 3);
  CheckTwoGroupSolution(results.Get(), -1);
}

HOST_TEST(EnsembleTakesACustomEnsembleAndRefusesBadIds) {
  TComPtr<IEnsembleEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  if (!results) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 2, VARIANT_TRUE, 3, VARIANT_FALSE, VARIANT_FALSE));
  CSafeArray solutions(MakeLongs({3, 5}, 1));
  CHECK_HR(S_OK, engine->SetCustomEnsembleInfo(solutions.Address()));
  struct {
    LONG caseNumber;
    std::initializer_list<LONG> ids;
    const wchar_t* description;
  } refused[] = {
      {21, {0, 1}, L"While creating the custom ensemble, case 21 contains an invalid group id of '0' for solution 1 (3 groups)."},
      {22, {3, 6}, L"While creating the custom ensemble, case 22 contains an invalid group id of '6' for solution 2 (5 groups)."},
  };
  for (const auto& r : refused) {
    CSafeArray ids(MakeLongs(r.ids));
    CHECK_COM_ERROR(E_FAIL, engine->AddCustomEnsembleCase(r.caseNumber, ids.Address()), r.description, kEnsemble,
                    IID_IEnsembleEngine);
  }
  // Three ids for an ensemble of two solutions.
  CSafeArray tooMany(MakeLongs({1, 1, 1}));
  CHECK_COM_ERROR(E_FAIL, engine->AddCustomEnsembleCase(23, tooMany.Address()), nullptr, kEnsemble,
                  IID_IEnsembleEngine);
  // The low cases sit in groups (3, 5), the high ones in (1, 2), 1-based.
  for (int c = 0; c < 6; ++c) {
    CSafeArray ids(c < 3 ? MakeLongs({3, 5}) : MakeLongs({1, 2}));
    CHECK_HR(S_OK, engine->AddCustomEnsembleCase(kTwoGroupCaseNumbers[c], ids.Address()));
  }
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Estimate also works without a window.
  CHECK_HR(S_OK, engine->Estimate(nullptr, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  const CEnsembleRead read = ReadEnsemble(engine.Get());
  CHECK_EQ(read.numSolutions, 2L);
  CHECK_EQ(read.groups, (std::vector<LONG>{3, 5}));
  // Cases 21, 22 and 23 are absent: a refused case leaves nothing behind.
  CHECK_EQ(read.cases, kCaseNumbers);
  // The ids went in 1-based and are read back zero-based, so (3, 5) becomes 2, 4 and (1, 2)
  // becomes 0, 1.
  CHECK_EQ(read.memberships, (std::vector<LONG>{2, 4, 2, 4, 2, 4, 0, 1, 0, 1, 0, 1}));
  CheckTwoGroupSolution(results.Get(), -1);
}

HOST_TEST(EnsembleCancelReturnsWithoutErrorInfo) {
  TComPtr<IEnsembleEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  if (!results) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 3, VARIANT_FALSE, 13, VARIANT_FALSE, VARIANT_FALSE));
  engine->AddKMeansRun(2, SS_DISTANCE);
  engine->AddKMeansRun(3, SS_DISTANCE);
  CHostProgressWindow window;
  window.CancelAtPoll(1);
  // Starts as true, so the check for false below shows that Estimate wrote it.
  VARIANT_BOOL ok = VARIANT_TRUE;
  // Error information belongs to the thread, so anything left from an earlier call would be
  // mistaken for this one's.
  ClearErrorInfo();
  CHECK_HR(S_FALSE, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_FALSE);
  CHECK(!TakeErrorInfo().present);
  CHECK(window.Report().find(L"\n*Canceled by user") != std::wstring::npos);
  CheckRange(results.Get(), 2, 3);

  // A run the engine refuses fails the estimation with its description.
  CHECK_HR(S_OK, engine->AddKMeansRun(0, SS_DISTANCE));
  // The run with 0 groups was accepted when added, so its refusal surfaces only in Estimate. The
  // error names IClusterEngine, whereas those of the custom ensemble calls name IEnsembleEngine.
  CHECK_COM_ERROR(E_FAIL, engine->Estimate(nullptr, &ok), nullptr, kEnsemble, IID_IClusterEngine);
}
