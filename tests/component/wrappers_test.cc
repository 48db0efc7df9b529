// The wrapper pattern shared by every method: conversions of safe arrays,
// strings and booleans, results written into the host's arrays, and failures
// turned into codes with error information.
#include <windows.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/engine_fixture.h"
#include "tests/component/host_check.h"
#include "tests/component/host_progress_window.h"

namespace {

// These strings do two jobs: the tests create engines by them, and the error checks expect them
// back together with the message and the interface ID.
const wchar_t kKMeans[] = L"Veltrane.KMeansEngine.1";
const wchar_t kHierarchical[] = L"Veltrane.HierarchicalEngine.1";

// A hierarchical engine estimated on the two-group data for 2 and 3 groups.
void EstimatedHierarchical(TComPtr<IHierarchicalEngine>& engine, TComPtr<IClusterResults>& results) {
  Create(kHierarchical, IID_IHierarchicalEngine, engine);
  CHECK(engine);
  // Returning here leaves results as the caller passed it, so callers test results before going on
  // instead of testing the engine.
  if (!engine) return;
  CHECK(AddTwoGroups(engine.Get()));
  CHECK_HR(S_OK, engine->SetParameters(2, 3, LM_AVERAGE, VARIANT_FALSE, VARIANT_FALSE));
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(nullptr, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  // Both pointers belong to the same object, so settings and runs made through engine show up in
  // what results returns.
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
}

// Builds a 2 by 1 array with both lower bounds 0. It holds just two elements of a type the caller
// picks, so with VT_R8 the number of dimensions is what sets it apart from an accepted array.
// SafeArrayCreate returns null when it fails.
SAFEARRAY* TwoDimensional(VARTYPE type) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {1, 0}};
  return SafeArrayCreate(type, 2, bounds);
}

// A descriptor that claims three elements but has no data block.
SAFEARRAY* WithoutData(VARTYPE type) {
  SAFEARRAY* array = nullptr;
  // Allocates the descriptor alone and records the element type in it; pvData stays null because
  // SafeArrayAllocData is not called.
  if (FAILED(SafeArrayAllocDescriptorEx(type, 1, &array))) return nullptr;
  // The bound is filled in by hand. With a count of three the array cannot pass for an empty one,
  // where a null data pointer would be harmless.
  array->rgsabound[0].cElements = 3;
  array->rgsabound[0].lLbound = 0;
  return array;
}

}  // namespace

HOST_TEST(AddCaseLeavesTheHostStringAndReportsAMismatch) {
  TComPtr<IKMeansEngine> engine;
  Create(kKMeans, IID_IKMeansEngine, engine);
  CHECK(engine);
  if (!engine) return;
  // Three labels fix the number of variables at three, which is what the two-value case further
  // down is measured against.
  CSafeArray labels(MakeStrings({L"a", L"b", L"c"}));
  CHECK_HR(S_OK, engine->SetVariableLabels(labels.Address()));

  BSTR hostText = Bstr(L"the host's own text");
  // The string goes in by address, so the callee could replace it. Comparing the pointer catches a
  // replacement, and comparing the text catches a change made in place.
  const BSTR before = hostText;
  CSafeArray three(MakeDoubles({1, 2, 3}));
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below passes only if the
  // call wrote the value itself.
  VARIANT_BOOL ok = 7;
  CHECK_HR(S_OK, engine->AddCase(1, three.Address(), &hostText, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  CHECK(hostText == before);
  CHECK_EQ(std::wstring(hostText), std::wstring(L"the host's own text"));

  CSafeArray two(MakeDoubles({1, 2}));
  // Starts at the opposite of the expected value, which shows that a failing call still writes its
  // success flag.
  ok = VARIANT_TRUE;
  ClearErrorInfo();
  // The call goes through IKMeansEngine, yet the error is expected under IID_IClusterEngine, the
  // interface that AddCase is reported for.
  CHECK_COM_ERROR(E_FAIL, engine->AddCase(2, two.Address(), &hostText, &ok),
                  L"The number of variables does not match the expected number.", kKMeans, IID_IClusterEngine);
  CHECK_EQ(ok, VARIANT_FALSE);
  CHECK(hostText == before);
  SysFreeString(hostText);

  // The rule holds in the other direction too: one label does not fit the three variables already
  // in place. The temporary array lives until the end of the full expression, so its address stays
  // valid during the call.
  CHECK_COM_ERROR(E_FAIL, engine->SetVariableLabels(CSafeArray(MakeStrings({L"a"})).Address()),
                  L"The number of variables does not match the expected number.", kKMeans, IID_IClusterEngine);
  CHECK_COM_ERROR(E_POINTER, engine->AddCase(3, three.Address(), nullptr, nullptr),
                  L"No pointer was passed for pvbSuccess.", kKMeans, IID_IClusterEngine);

  // A value that is not finite is refused with the engine's message.
  CSafeArray notFinite(MakeDoubles({1, std::numeric_limits<double>::quiet_NaN(), 3}));
  ok = VARIANT_TRUE;
  // The message counts variables from 1, so the NaN at index 1 is reported as variable 2, with its
  // label b from the array set above. The null string pointer is no error here.
  CHECK_COM_ERROR(E_FAIL, engine->AddCase(4, notFinite.Address(), nullptr, &ok),
                  L"Case 4 has the value nan for variable 2 (b); values must be finite numbers.", kKMeans,
                  IID_IClusterEngine);
  CHECK_EQ(ok, VARIANT_FALSE);
}

HOST_TEST(InputArraysOfAnotherShapeAreRefused) {
  TComPtr<IKMeansEngine> engine;
  Create(kKMeans, IID_IKMeansEngine, engine);
  if (!engine) return;
  struct CCase {
    const char* what;
    SAFEARRAY* array;
    bool nullPointer;  // pass no pointer to an array pointer at all
    HRESULT hr;
    const wchar_t* description;
  } cases[] = {
      {"null array", nullptr, false, E_POINTER, L"No array was passed for psadVariables."},
      {"no array pointer", nullptr, true, E_POINTER, L"No array was passed for psadVariables."},
      {"integers", MakeLongs({1, 2}), false, DISP_E_TYPEMISMATCH, L"The array psadVariables must hold double elements."},
      {"strings", MakeStrings({L"1", L"2"}), false, DISP_E_TYPEMISMATCH,
       L"The array psadVariables must hold double elements."},
      {"two dimensions", TwoDimensional(VT_R8), false, E_INVALIDARG,
       L"The array psadVariables must have one dimension; it has 2."},
      {"no data", WithoutData(VT_R8), false, E_FAIL, L"The data of array psadVariables cannot be accessed."},
  };
  for (CCase& c : cases) {
    // Even a null array gets a wrapper, so "null array" passes the address of a null SAFEARRAY
    // pointer while "no array pointer" passes null itself. Both must give the same error.
    CSafeArray owned(c.array);
    VARIANT_BOOL ok = VARIANT_TRUE;
    std::printf("    case: %s\n", c.what);
    CHECK_COM_ERROR(c.hr, engine->AddCase(1, c.nullPointer ? nullptr : owned.Address(), nullptr, &ok),
                    c.description, kKMeans, IID_IClusterEngine);
    CHECK_EQ(ok, VARIANT_FALSE);
  }
  // The refused arrays stored nothing: a case of three values still fixes the count.
  CSafeArray three(MakeDoubles({1, 2, 3}));
  VARIANT_BOOL ok = VARIANT_FALSE;
  // No labels were set in this test, so the first accepted case decides the number of variables.
  // Had one of the two-element arrays above been stored, these three values would fail as a
  // mismatch.
  CHECK_HR(S_OK, engine->AddCase(1, three.Address(), nullptr, &ok));
  // Three elements match the count fixed by the case just added, which leaves the element type as
  // the reason for the refusal.
  CHECK_COM_ERROR(DISP_E_TYPEMISMATCH, engine->SetVariableLabels(CSafeArray(MakeDoubles({1, 2, 3})).Address()),
                  L"The array psabstrLabels must hold string elements.", kKMeans, IID_IClusterEngine);
  // Unlike the calls above, this error is expected under IID_IKMeansEngine, so the interface
  // reported depends on the method called.
  CHECK_COM_ERROR(DISP_E_TYPEMISMATCH,
                  engine->AddUserStartCase(1, CSafeArray(MakeDoubles({1, 2})).Address()),
                  L"The array psalGroupMembership must hold 32-bit integer elements.", kKMeans, IID_IKMeansEngine);
}

HOST_TEST(InputArraysAreReadWhateverTheirLowerBoundAndLeftUnchanged) {
  TComPtr<IHierarchicalEngine> engine;
  Create(kHierarchical, IID_IHierarchicalEngine, engine);
  if (!engine) return;
  CHECK(AddTwoGroups(engine.Get(), 1));  // every array with lower bound 1
  // With lower bound 5 the two values sit at indices 5 and 6, so code that read from index 0 would
  // miss them.
  CSafeArray values(MakeDoubles({11, 10}, 5));
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->SetParameters(2, 2, LM_AVERAGE, VARIANT_FALSE, VARIANT_FALSE));
  CHECK_HR(S_OK, engine->Estimate(nullptr, &ok));
  TComPtr<IClusterResults> results;
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
  CheckTwoGroupSolution(results.Get(), 0);

  // The host's array keeps its bound, size and values after being read.
  CHECK_HR(S_OK, engine->AddCase(17, values.Address(), nullptr, &ok));
  CHECK_EQ(LowerBound(values.Get()), 5L);
  CHECK_EQ(Doubles(values.Get()), (std::vector<double>{11, 10}));
}

HOST_TEST(LabelsEndAtTheFirstNullAndANullStringIsEmpty) {
  TComPtr<IHierarchicalEngine> engine;
  Create(kHierarchical, IID_IHierarchicalEngine, engine);
  if (!engine) return;
  const std::wstring alpha = L"alpha";
  // The explicit length of 6 keeps the embedded null: b, e, null, z, z, q. Without it the
  // constructor would stop after "be" and the test would have nothing to cut.
  const std::wstring cut(L"be\0zzq", 6);
  // The list holds pointers so that an entry can be null, which a list of string values could not
  // express.
  CSafeArray labels(MakeStrings(std::vector<const std::wstring*>{&alpha, &cut, nullptr}));
  CHECK_HR(S_OK, engine->SetVariableLabels(labels.Address()));  // three labels
  // Three values per case match the three labels. The cases form two distant pairs, near 1 and
  // near 9, for the two groups asked for below.
  const double cases[4][3] = {{1, 1, 1}, {1, 2, 1}, {9, 9, 9}, {9, 8, 9}};
  for (int c = 0; c < 4; ++c) {
    CSafeArray values(MakeDoubles({cases[c][0], cases[c][1], cases[c][2]}));
    VARIANT_BOOL ok = VARIANT_FALSE;
    CHECK_HR(S_OK, engine->AddCase(c + 1, values.Address(), nullptr, &ok));
  }
  engine->SetParameters(2, 2, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE);
  CHostProgressWindow window;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&window, &ok));
  const std::wstring report = window.Report();
  // The three search texts have the same length because the labels are padded to a common width.
  // The blanks after "be" and after "3." thus also show that nothing else was printed in the label
  // column.
  CHECK(report.find(L"   1. alpha               ") != std::wstring::npos);
  CHECK(report.find(L"   2. be                  ") != std::wstring::npos);
  CHECK(report.find(L"   3.                     ") != std::wstring::npos);
  CHECK(report.find(L"zzq") == std::wstring::npos);
}

HOST_TEST(ResultArraysAreCreatedOrResizedInPlace) {
  TComPtr<IHierarchicalEngine> engine;
  TComPtr<IClusterResults> results;
  EstimatedHierarchical(engine, results);
  if (!results) return;

  // None passed: three new arrays, lower bound 0, of the declared types.
  CSafeArray means, cases, groups;
  CHECK_HR(S_OK, results->GetGroups(2, means.Address(), cases.Address(), groups.Address()));
  CHECK_EQ(ElementType(means.Get()), VT_R8);
  CHECK_EQ(ElementType(cases.Get()), VT_I4);
  CHECK_EQ(ElementType(groups.Get()), VT_I4);
  for (SAFEARRAY* a : {means.Get(), cases.Get(), groups.Get()}) {
    CHECK_EQ(LowerBound(a), 0L);
    CHECK_EQ(SafeArrayGetDim(a), 1u);
  }
  CheckTwoGroupSolution(results.Get(), 0);

  // Passed in, larger or smaller and with another lower bound: the same arrays
  // come back resized, with lower bound 0 and the new contents.
  CSafeArray bigMeans(MakeDoubles({9, 9, 9, 9, 9, 9, 9, 9, 9}, 3));
  CSafeArray smallCases(MakeLongs({7}, -2));
  CSafeArray emptyGroups(MakeLongs({}, 1));
  // The raw pointers are kept before the call so that identity can be checked afterwards; equal
  // contents alone would also fit arrays that had been freed and created anew.
  SAFEARRAY* const passed[3] = {bigMeans.Get(), smallCases.Get(), emptyGroups.Get()};
  CHECK_HR(S_OK, results->GetGroups(3, bigMeans.Address(), smallCases.Address(), emptyGroups.Address()));
  CHECK(bigMeans.Get() == passed[0] && smallCases.Get() == passed[1] && emptyGroups.Get() == passed[2]);
  // Three groups times two variables give 6 means, so this array shrinks from 9 elements, while
  // the other two grow to 6 from 1 and from 0.
  CHECK_EQ(Doubles(bigMeans.Get()).size(), 6u);
  CHECK_EQ(Longs(smallCases.Get()), std::vector<LONG>(kTwoGroupCaseNumbers, kTwoGroupCaseNumbers + 6));
  CHECK_EQ(Longs(emptyGroups.Get()).size(), 6u);
  // The arrays went in with lower bounds 3, -2 and 1, so a resize that kept the old bound would
  // show here.
  for (SAFEARRAY* a : passed) CHECK_EQ(LowerBound(a), 0L);
}

HOST_TEST(ResultArraysThatCannotBeResizedAreRefusedUntouched) {
  TComPtr<IHierarchicalEngine> engine;
  TComPtr<IClusterResults> results;
  EstimatedHierarchical(engine, results);
  if (!results) return;
  const wchar_t kResults[] = L"Veltrane.HierarchicalEngine.1";

  struct CCase {
    const char* what;
    SAFEARRAY* means;
    HRESULT hr;
    const wchar_t* description;
  } cases[] = {
      {"integers", MakeLongs({5, 5}), DISP_E_TYPEMISMATCH, L"The array psadGroupVariables must hold double elements."},
      {"two dimensions", TwoDimensional(VT_R8), E_INVALIDARG,
       L"The array psadGroupVariables must have one dimension; it has 2."},
      {"fixed size", MakeDoubles({5, 5}), E_INVALIDARG,
       L"The array psadGroupVariables has a fixed size and cannot be resized."},
      {"in use", MakeDoubles({5, 5}), DISP_E_ARRAYISLOCKED,
       L"The array psadGroupVariables is in use and cannot be resized."},
      {"no data", WithoutData(VT_R8), E_FAIL, L"The data of array psadGroupVariables cannot be accessed."},
  };
  // Indices 2 and 3 are the "fixed size" and "in use" rows, so these two lines must follow any
  // reordering of the table. The flag makes the system refuse to redimension the array.
  cases[2].means->fFeatures |= FADF_FIXEDSIZE;
  // A lock count above zero makes SafeArrayRedim fail with DISP_E_ARRAYISLOCKED.
  SafeArrayLock(cases[3].means);
  for (CCase& c : cases) {
    std::printf("    case: %s\n", c.what);
    CSafeArray means(c.means);
    // This second array is a valid one that could be resized. Finding it unchanged shows that a
    // refusal of the first array comes before anything is written to the others.
    CSafeArray caseNumbers(MakeLongs({1, 2, 3}, 1));
    SAFEARRAY* const before[2] = {means.Get(), caseNumbers.Get()};
    SAFEARRAY* groups = nullptr;
    CHECK_COM_ERROR(c.hr, results->GetGroups(2, means.Address(), caseNumbers.Address(), &groups), c.description,
                    kResults, IID_IClusterResults);
    CHECK(means.Get() == before[0] && caseNumbers.Get() == before[1]);
    CHECK(groups == nullptr);  // nothing created either
    CHECK_EQ(Longs(caseNumbers.Get()), (std::vector<LONG>{1, 2, 3}));
    CHECK_EQ(LowerBound(caseNumbers.Get()), 1L);
    // The lock has to go before means leaves scope, since a locked safe array cannot be destroyed.
    if (c.hr == DISP_E_ARRAYISLOCKED) SafeArrayUnlock(means.Get());
    // E_INVALIDARG covers two rows of the table; the dimension count singles out the fixed-size
    // one, whose flag is taken back.
    if (c.hr == E_INVALIDARG && SafeArrayGetDim(means.Get()) == 1) means.Get()->fFeatures &= ~FADF_FIXEDSIZE;
  }
  // All three pointers are null and the message names the first parameter, which fixes the order
  // in which they are checked.
  CHECK_COM_ERROR(E_POINTER, results->GetGroups(2, nullptr, nullptr, nullptr),
                  L"No array pointer was passed for psadGroupVariables.", kResults, IID_IClusterResults);
  CHECK_COM_ERROR(E_POINTER, results->GetNumGroups(nullptr, nullptr), L"No pointer was passed for plMinGroups.",
                  kResults, IID_IClusterResults);
}

HOST_TEST(SolutionRangeAndMissingSolutions) {
  TComPtr<IHierarchicalEngine> engine;
  Create(kHierarchical, IID_IHierarchicalEngine, engine);
  if (!engine) return;
  TComPtr<IClusterResults> results;
  engine->QueryInterface(IID_IClusterResults, results.PutVoid());
  CheckRange(results.Get(), 0, 0);
  // A minimum above the maximum is accepted at this point, and the range is reported back exactly
  // as given, 5 and 3.
  CHECK_HR(S_OK, engine->SetParameters(5, 3, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE));
  CheckRange(results.Get(), 5, 3);

  CHECK(AddTwoGroups(engine.Get()));
  CHECK_HR(S_OK, engine->SetParameters(2, 3, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE));
  // The three arrays start in different states: filled with lower bound 1, filled with lower bound
  // 0, and null. A failed request may neither resize the first two nor create the third.
  CSafeArray means(MakeDoubles({1, 2}, 1)), cases(MakeLongs({3})), groups;
  // No solution for k: the host's arrays stay as they were.
  auto checkMissing = [&](LONG k) {
    CHECK_COM_ERROR(E_FAIL, results->GetGroups(k, means.Address(), cases.Address(), groups.Address()),
                    L"The requested solution does not exist.", kHierarchical, IID_IClusterResults);
    CHECK_EQ(Doubles(means.Get()), (std::vector<double>{1, 2}));
    CHECK_EQ(LowerBound(means.Get()), 1L);
    CHECK_EQ(Longs(cases.Get()), (std::vector<LONG>{3}));
    CHECK(groups.Get() == nullptr);
  };
  // 2 lies inside the range set above, so what is missing here is the estimation, not a valid
  // number of groups.
  checkMissing(2);  // before any estimation
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(nullptr, &ok));
  // 4 and 1 lie just above and just below the estimated range of 2 to 3.
  checkMissing(4);  // outside the range
  checkMissing(1);
  CheckRange(results.Get(), 2, 3);
}

HOST_TEST(ComponentBooleansAreTrueOnlyForMinusOne) {
  // The sorted deviations flag shows in the report; 1 must read like 0.
  std::wstring reports[3];
  const VARIANT_BOOL flags[3] = {VARIANT_TRUE, 1, VARIANT_FALSE};
  for (int i = 0; i < 3; ++i) {
    TComPtr<IHierarchicalEngine> engine;
    Create(kHierarchical, IID_IHierarchicalEngine, engine);
    if (!engine) return;
    CHECK(AddTwoGroups(engine.Get()));
    CHECK_HR(S_OK, engine->SetParameters(2, 2, LM_AVERAGE, flags[i], VARIANT_FALSE));
    CHostProgressWindow window;
    VARIANT_BOOL ok = VARIANT_FALSE;
    CHECK_HR(S_OK, engine->Estimate(&window, &ok));
    // The three runs happen at different moments, so times are masked before the reports are
    // compared.
    reports[i] = MaskTimes(window.Report());
  }
  // This check gives the next one its meaning: if the flag had no effect on the report, 1 and 0
  // would agree without proving anything.
  CHECK(reports[0] != reports[2]);
  CHECK(reports[1] == reports[2]);
}

HOST_TEST(ProgressWindowCancelsOnlyWhenItAnswersMinusOne) {
  // The cue poll answers a "true" other than -1, then -1 itself; every poll's
  // out value must arrive as 0, also the one after a non-zero answer.
  const struct {
    VARIANT_BOOL answer;
    HRESULT hr;
  } cases[] = {{1, S_OK}, {static_cast<VARIANT_BOOL>(-2), S_OK}, {VARIANT_TRUE, S_FALSE}};
  for (const auto& c : cases) {
    std::printf("    case: answer %d\n", static_cast<int>(c.answer));
    TComPtr<IHierarchicalEngine> engine;
    Create(kHierarchical, IID_IHierarchicalEngine, engine);
    if (!engine) return;
    CHECK(AddTwoGroups(engine.Get()));
    CHECK_HR(S_OK, engine->SetParameters(2, 4, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE));
    CHostProgressWindow window;
    // The cue is the first poll, so a run that is not cancelled still has later polls to go
    // through, which the poll count below confirms.
    window.CancelAtPoll(1);
    window.AnswerAtCue(c.answer);
    VARIANT_BOOL ok = 7;
    // S_FALSE is a success code, so a cancelled run does not count as a failure for the host; ok
    // tells it that no full estimation took place.
    CHECK_HR(c.hr, engine->Estimate(&window, &ok));
    const bool cancelled = c.hr == S_FALSE;
    CHECK_EQ(ok, cancelled ? VARIANT_FALSE : VARIANT_TRUE);
    CHECK_EQ(window.Report().find(L"\n*Canceled by user") != std::wstring::npos, cancelled);
    // The window is pumped until it is closed once after a completed run, and not at all after a
    // cancelled one.
    CHECK_EQ(window.Count(CHostProgressWindow::EKind::kPumpUntilClose), cancelled ? 0 : 1);
    if (!cancelled) CHECK(window.Count(CHostProgressWindow::EKind::kPoll) > 1);
    CHECK_EQ(window.PollsEnteredNonZero(), 0);
  }
}
