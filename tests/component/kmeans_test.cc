// The k-means class from start to end: inputs, user starts, estimation with
// the host's progress window, cancellation and the results.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/engine_fixture.h"
#include "tests/component/host_check.h"
#include "tests/component/host_progress_window.h"

namespace {

// Drives the k-means class purely through its COM interfaces: a test creates an engine, stores
// parameters, calls Estimate with or without a host window, and reads the outcome through the
// results interface of the same object. Most tests start from the two-group data that NewEngine
// loads; the others create a bare engine because they need it before labels exist or with fewer
// cases than groups. The order of calls matters to the class, so several tests call methods too
// early on purpose and then check both the refusal and what the engine still holds.
const wchar_t kKMeans[] = L"Veltrane.KMeansEngine.1";
using EKind = CHostProgressWindow::EKind;

bool NewEngine(TComPtr<IKMeansEngine>& engine, TComPtr<IClusterResults>& results) {
  return NewTwoGroupEngine(kKMeans, IID_IKMeansEngine, engine, results);
}


}  // namespace

HOST_TEST(KMeansEstimatesThroughTheHostWindow) {
  TComPtr<IKMeansEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  // The explicit return keeps the calls below from going through a null pointer when the engine
  // could not be set up.
  if (!results) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 3, 3, 20, 1, 0.0, SS_DISTANCE, 7, VARIANT_TRUE, VARIANT_TRUE));
  // The range is already readable here, before any estimation, because it comes from the
  // parameters.
  CheckRange(results.Get(), 2, 3);

  CHostProgressWindow window;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  CHECK_EQ(window.References(), 0UL);  // no reference kept

  const std::vector<CHostProgressWindow::CCall>& calls = window.Calls();
  // The checks below index the second call and the third from the end, so a short list has to stop
  // the test here.
  CHECK(calls.size() > 4);
  if (calls.size() <= 4) return;
  CHECK(calls.front().kind == EKind::kShow);
  CHECK_EQ(calls.front().text, std::wstring(L"ZOLV (K-Means) Computation"));
  CHECK(calls[1].kind == EKind::kMessage);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means the title
  // with an opening parenthesis is a prefix of the message.
  CHECK_EQ(calls[1].text.rfind(L"ZOLV (K-Means) Computation (", 0), 0u);
  CHECK_EQ(calls[1].progress, 0.0);
  CHECK(calls.back().kind == EKind::kHide);
  // The end of the run is read backwards: the message at progress 1.0, then the wait for the user
  // to close the window, then the hide. With 10 calls these are indexes 7, 8 and 9.
  CHECK(calls[calls.size() - 2].kind == EKind::kPumpUntilClose);
  CHECK(calls[calls.size() - 3].kind == EKind::kMessage);
  CHECK_EQ(calls[calls.size() - 3].progress, 1.0);
  CHECK(window.Count(EKind::kStatus) > 0);
  CHECK(window.Count(EKind::kOther) == 0);
  const std::wstring report = window.Report();
  CHECK(report.find(L"\n\nSolution for 2 Groups\n") != std::wstring::npos);
  CHECK(report.find(L"\n\nSolution for 3 Groups\n") != std::wstring::npos);
  CHECK(report.find(L"\nRandom number seed                             7") != std::wstring::npos);

  CheckRange(results.Get(), 2, 3);
  CheckTwoGroupSolution(results.Get(), -1);
  CSafeArray means, cases, groups;
  CHECK_HR(S_OK, results->GetGroups(3, means.Address(), cases.Address(), groups.Address()));
  // Three groups of two variables each give 3 * 2 = 6 means.
  CHECK_EQ(Doubles(means.Get()).size(), 6u);

  // Without a window the same analysis runs silently to the same solution.
  VARIANT_BOOL quiet = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(nullptr, &quiet));
  CHECK_EQ(quiet, VARIANT_TRUE);
  CheckTwoGroupSolution(results.Get(), -1);
}

HOST_TEST(KMeansCancelStopsAtTheCueAndKeepsTheRange) {
  TComPtr<IKMeansEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  if (!results) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 3, 3, 20, 1, 0.0, SS_RANDOM, 11, VARIANT_FALSE, VARIANT_FALSE));
  CHostProgressWindow window;
  window.CancelAtPoll(1);
  // The flag starts as true so that reading false afterwards proves Estimate wrote it.
  VARIANT_BOOL ok = VARIANT_TRUE;
  // Error info left by an earlier call on this thread would otherwise be taken for one raised by
  // the cancellation.
  ClearErrorInfo();
  // Cancelling is not a failure: S_FALSE is a success code, so no error info may accompany it.
  CHECK_HR(S_FALSE, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_FALSE);
  CHECK(!TakeErrorInfo().present);
  // The poll that answers yes is also the last one. The wait for the user to close the window is
  // skipped, but the window is still hidden.
  CHECK_EQ(window.Count(EKind::kPoll), 1);
  CHECK_EQ(window.Count(EKind::kPumpUntilClose), 0);
  CHECK(!window.Calls().empty() && window.Calls().back().kind == EKind::kHide);
  CHECK(window.Report().find(L"\n*Canceled by user") != std::wstring::npos);
  // The range still comes from the parameters although no solution exists, so a host has to expect
  // GetGroups to refuse a size inside it.
  CheckRange(results.Get(), 2, 3);
  CSafeArray means, cases, groups;
  CHECK_COM_ERROR(E_FAIL, results->GetGroups(2, means.Address(), cases.Address(), groups.Address()),
                  L"The requested solution does not exist.", kKMeans, IID_IClusterResults);
}

HOST_TEST(KMeansUserStartsAndTheirRefusals) {
  TComPtr<IKMeansEngine> engine;
  TComPtr<IClusterResults> results;
  // A bare engine is needed because the refusals below depend on labels and parameters not being
  // set yet.
  Create(kKMeans, IID_IKMeansEngine, engine);
  if (!engine) return;
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
  CSafeArray memberships(MakeLongs({1}));
  CSafeArray means(MakeDoubles({1, 1, 10, 10}));
  // The refusals have an order: missing parameters are reported first, and only once they are set
  // do missing labels come up.
  CHECK_COM_ERROR(E_FAIL, engine->AddUserStartCase(1, memberships.Address()),
                  L"User start cases cannot be added before parameters are set.", kKMeans, IID_IKMeansEngine);
  CHECK_COM_ERROR(E_FAIL, engine->AddUserGroupMeans(0, means.Address()),
                  L"User start group means cannot be added before parameters are set.", kKMeans,
                  IID_IKMeansEngine);
  CHECK_HR(S_OK, engine->SetParameters(2, 3, 1, 10, 1, 0.0, SS_USER_MEAN, 1, 0, 0));
  CHECK_COM_ERROR(E_FAIL, engine->AddUserGroupMeans(2, means.Address()),
                  L"User start group means cannot be added before labels are set.", kKMeans, IID_IKMeansEngine);
  // A refused SetParameters changes nothing: the stored range is still 2..3,
  // so means for 3 groups get past the range check to the missing labels.
  CHECK_COM_ERROR(E_FAIL, engine->SetParameters(5, 3, 1, 10, 1, 0.0, SS_USER_MEAN, 1, 0, 0),
                  L"The maximum number of groups (3) is more than one below the minimum number of groups "
                  L"(5); the parameters are left as they were.",
                  kKMeans, IID_IKMeansEngine);
  CheckRange(results.Get(), 2, 3);
  CHECK_COM_ERROR(E_FAIL, engine->AddUserGroupMeans(3, means.Address()),
                  L"User start group means cannot be added before labels are set.", kKMeans, IID_IKMeansEngine);

  CHECK(AddTwoGroups(engine.Get()));
  // Narrowing the range to 2..2 makes 3 the first size above it for the loop below.
  CHECK_HR(S_OK, engine->SetParameters(2, 2, 1, 10, 1, 0.0, SS_USER_MEAN, 1, 0, 0));
  // The largest LONG is tried as well because arithmetic on it, such as adding 1 or multiplying by
  // the number of variables, would overflow.
  for (LONG k : {3L, 2147483647L})
    CHECK_COM_ERROR(E_FAIL, engine->AddUserGroupMeans(k, means.Address()),
                    L"A user start group means has an invalid number of groups.", kKMeans, IID_IKMeansEngine);
  // Two values per group, group-major; the fifth value is surplus. Group 0
  // starts at the high cases, so the low cases end in group 1.
  CSafeArray fiveValues(MakeDoubles({10, 10, 1, 1, 99}));
  CHECK_HR(S_OK, engine->AddUserGroupMeans(2, fiveValues.Address()));
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(nullptr, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  CheckTwoGroupSolution(results.Get(), 1);
}

HOST_TEST(KMeansUserStartCasesGiveTheStartingGroups) {
  TComPtr<IKMeansEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  if (!results) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 2, 1, 10, 1, 0.0, SS_USER_CASE, 1, 0, 0));
  // One 1-based group per case for the range 2..2; the low cases start in group 2.
  for (int c = 0; c < 6; ++c) {
    // Cases 0 to 2 get {2} and cases 3 to 5 get {1}; a wider range would need one entry for each
    // number of groups.
    CSafeArray start(MakeLongs({c < 3 ? 2 : 1}, 1));
    CHECK_HR(S_OK, engine->AddUserStartCase(kTwoGroupCaseNumbers[c], start.Address()));
  }
  // The range 2..2 needs one entry, so an empty array is refused. The six starts already stored
  // must survive this, since the estimation below uses them.
  CSafeArray tooShort(MakeLongs({}));
  CHECK_COM_ERROR(E_FAIL, engine->AddUserStartCase(99, tooShort.Address()), nullptr, kKMeans, IID_IKMeansEngine);
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(nullptr, &ok));
  // Starting groups are 1-based but the expected group here is 0-based: the low cases started in
  // group 2, which is index 1.
  CheckTwoGroupSolution(results.Get(), 1);
}

HOST_TEST(KMeansWithMoreGroupsThanCasesEstimatesNothing) {
  TComPtr<IKMeansEngine> engine;
  Create(kKMeans, IID_IKMeansEngine, engine);
  if (!engine) return;
  TComPtr<IClusterResults> results;
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
  for (LONG c = 1; c <= 3; ++c) {
    CSafeArray values(MakeDoubles({static_cast<double>(c)}));
    VARIANT_BOOL ok = VARIANT_FALSE;
    engine->AddCase(c, values.Address(), nullptr, &ok);
  }
  // Even the smallest size, 4, exceeds the three cases, so no size in 4..6 can be estimated.
  CHECK_HR(S_OK, engine->SetParameters(4, 6, 2, 10, 1, 0.0, SS_DISTANCE, 5, 0, 0));
  CHostProgressWindow window;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  // An estimation without solutions leaves an empty range, with the largest LONG as minimum and
  // the smallest as maximum. The smallest is written as a subtraction because 2147483648 does not
  // fit a 32-bit long.
  CheckRange(results.Get(), 2147483647L, -2147483647L - 1);
  // User start cases are built on the component's range, which no longer
  // matches the parameters.
  CSafeArray start(MakeLongs({1, 1, 1}));
  // Three entries would suit the parameters' range 4..6, so the refusal is about the range's
  // minimum and not the array's length.
  CHECK_COM_ERROR(E_FAIL, engine->AddUserStartCase(1, start.Address()),
                  L"A user start case has an invalid minimum number of groups.", kKMeans, IID_IKMeansEngine);
  CHECK(window.Report().find(L"\nSolution for 5 groups could not be estimated because there are more groups than cases.") !=
        std::wstring::npos);
}

HOST_TEST(KMeansEstimationFailureCarriesTheEngineDescription) {
  TComPtr<IKMeansEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewEngine(engine, results));
  if (!results) return;
  // SetParameters accepts 0 replications; the value is refused only when Estimate runs.
  CHECK_HR(S_OK, engine->SetParameters(2, 3, 0, 10, 1, 0.0, SS_DISTANCE, 5, 0, 0));
  CHostProgressWindow window;
  VARIANT_BOOL ok = VARIANT_TRUE;
  // The error names IClusterEngine as its source because Estimate is declared there, whereas
  // failures of SetParameters and the user starts name IKMeansEngine.
  CHECK_COM_ERROR(E_FAIL, engine->Estimate(&window, &ok),
                  L"The number of replications must be at least 1; it is 0.", kKMeans, IID_IClusterEngine);
  CHECK_EQ(ok, VARIANT_FALSE);
  CheckRange(results.Get(), 2, 3);
  // The refusal comes before anything is written to the host's report.
  CHECK(window.Report().empty());

  // Fewer user start cases than cases: the failure of the list's checked
  // access comes back with its own text.
  CHECK_HR(S_OK, engine->SetParameters(2, 2, 1, 10, 1, 0.0, SS_USER_CASE, 5, 0, 0));
  CHECK_COM_ERROR(E_FAIL, engine->Estimate(nullptr, &ok), nullptr, kKMeans, IID_IClusterEngine);
  CHECK_EQ(ok, VARIANT_FALSE);
}
