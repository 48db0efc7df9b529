// The hierarchical class from start to end, its cancel and its failure.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/engine_fixture.h"
#include "tests/component/host_check.h"
#include "tests/component/host_progress_window.h"

namespace {

// Drives the hierarchical COM class against the two-group data set and checks both its results and
// its conversation with the progress window. Parameters are set before Estimate, and solutions are
// then fetched by group count through IClusterResults. The tests cover a range reaching past the
// number of cases, a cancel part way, and parameters that are refused only on estimating.
const wchar_t kHierarchical[] = L"Veltrane.HierarchicalEngine.1";
using EKind = CHostProgressWindow::EKind;

}  // namespace

HOST_TEST(HierarchicalEstimatesThroughTheHostWindow) {
  TComPtr<IHierarchicalEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewTwoGroupEngine(kHierarchical, IID_IHierarchicalEngine, engine, results));
  if (!engine) return;
  // The upper bound of 7 is one more than the six cases. Estimate still succeeds: the report notes
  // the impossible solution, the range still reads 2 to 7, and only GetGroups(7) fails.
  CHECK_HR(S_OK, engine->SetParameters(2, 7, LM_COMPLETE, VARIANT_TRUE, VARIANT_TRUE));
  CHostProgressWindow window;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);

  const std::vector<CHostProgressWindow::CCall>& calls = window.Calls();
  CHECK(calls.size() > 3);
  // The indexing below, calls[1] and calls[size - 2] included, relies on this guard because a
  // failed check doesn't stop the test.
  if (calls.size() <= 3) return;
  CHECK(calls.front().kind == EKind::kShow);
  CHECK_EQ(calls.front().text, std::wstring(L"QIV (Hierarchical) Computation"));
  // rfind from position 0 is a prefix test; what follows the parenthesis is a time stamp that
  // changes between runs.
  CHECK_EQ(calls[1].text.rfind(L"QIV (Hierarchical) Computation (", 0), 0u);
  CHECK(calls.back().kind == EKind::kHide);
  // The wait for the user to close the window comes immediately before it is hidden.
  CHECK(calls[calls.size() - 2].kind == EKind::kPumpUntilClose);
  CHECK_EQ(window.Count(EKind::kStatus), 0);
  const std::wstring report = window.Report();
  CHECK(report.find(L"\nSolution for 7 groups could not be estimated because there are more groups than cases.") !=
        std::wstring::npos);

  CheckRange(results.Get(), 2, 7);
  // Groups are numbered by their earliest case: the low cases form group 0.
  CheckTwoGroupSolution(results.Get(), 0);
  // Six groups of six cases: every case alone, its own values as means.
  CSafeArray means, cases, groups;
  CHECK_HR(S_OK, results->GetGroups(6, means.Address(), cases.Address(), groups.Address()));
  CHECK_EQ(Longs(groups.Get()), (std::vector<LONG>{0, 1, 2, 3, 4, 5}));
  // Means are stored group by group, two variables each: group 1 holds entries 2 and 3, which are
  // 1 and 2, the values of case 12. Exact comparison works because each mean is that of a single
  // case.
  CHECK_EQ(Doubles(means.Get()), (std::vector<double>{1, 1, 1, 2, 2, 1, 10, 10, 10, 11, 11, 10}));
  CHECK_COM_ERROR(E_FAIL, results->GetGroups(7, means.Address(), cases.Address(), groups.Address()),
                  L"The requested solution does not exist.", kHierarchical, IID_IClusterResults);
}

HOST_TEST(HierarchicalCancelKeepsTheSolutionsBeforeIt) {
  TComPtr<IHierarchicalEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewTwoGroupEngine(kHierarchical, IID_IHierarchicalEngine, engine, results));
  if (!engine) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 4, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE));
  CHostProgressWindow window;
  window.CancelAtPoll(1);  // after the first solution
  // Starts as true so that the false expected after the cancel must have been written.
  VARIANT_BOOL ok = VARIANT_TRUE;
  ClearErrorInfo();
  CHECK_HR(S_FALSE, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_FALSE);
  CHECK(!TakeErrorInfo().present);
  const std::wstring report = window.Report();
  // The cancel note has 18 characters, counting the newline, and must end the report. The size is
  // tested first because the unsigned subtraction would wrap on a shorter report.
  CHECK(report.size() >= 18 && report.compare(report.size() - 18, 18, L"\n*Canceled by user") == 0);
  CHECK_EQ(window.Count(EKind::kPumpUntilClose), 0);
  CHECK(window.Calls().back().kind == EKind::kHide);
  // The solution for 2 groups was finished before the cancel and stays readable; the one for 3 was
  // never made, so asking for it fails.
  CheckTwoGroupSolution(results.Get(), 0);
  CSafeArray means, cases, groups;
  CHECK_COM_ERROR(E_FAIL, results->GetGroups(3, means.Address(), cases.Address(), groups.Address()),
                  L"The requested solution does not exist.", kHierarchical, IID_IClusterResults);
}

HOST_TEST(HierarchicalEstimationFailureCarriesTheEngineDescription) {
  TComPtr<IHierarchicalEngine> engine;
  Create(kHierarchical, IID_IHierarchicalEngine, engine);
  if (!engine) return;
  CHECK(AddTwoGroups(engine.Get()));
  // SetParameters accepts a minimum of 0; the range is judged only when Estimate runs.
  CHECK_HR(S_OK, engine->SetParameters(0, 2, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE));
  VARIANT_BOOL ok = VARIANT_TRUE;
  CHECK_COM_ERROR(E_FAIL, engine->Estimate(nullptr, &ok),
                  L"The minimum number of groups must be at least 1; it is 0.", kHierarchical, IID_IClusterEngine);
  // A failed estimation also writes false over the initial true.
  CHECK_EQ(ok, VARIANT_FALSE);
  // The same engine takes new parameters after a failure. The linkage value 7 is likewise accepted
  // here and refused by Estimate.
  CHECK_HR(S_OK, engine->SetParameters(2, 2, static_cast<ENUM_LINKAGE_METHOD>(7), VARIANT_FALSE, VARIANT_FALSE));
  CHECK_COM_ERROR(E_FAIL, engine->Estimate(nullptr, &ok), nullptr, kHierarchical, IID_IClusterEngine);
}
