// A careless host: its window calls back into the engine during Estimate
// (changing what the estimation reads, starting another one) and releases the
// host's last reference to the engine from there.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/component/com_test_support.h"
#include "tests/component/engine_fixture.h"
#include "tests/component/host_check.h"
#include "tests/component/host_progress_window.h"

namespace {

using FCanUnloadNow = HRESULT(STDAPICALLTYPE*)();

const wchar_t kParameters[] = L"Parameters cannot be set while an estimation is running.";
const wchar_t kCases[] = L"Cases cannot be added while an estimation is running.";
const wchar_t kLabels[] = L"Variable labels cannot be set while an estimation is running.";
const wchar_t kNested[] = L"An estimation cannot be started while an estimation is running.";

// One call back into the engine with the error it must give.
struct CMeddling {
  std::function<HRESULT()> call;
  std::wstring refusal;
};

// Runs every meddling at every piece and every poll, and checks that each
// answers E_FAIL with its refusal as error information.
class CMeddlingWindow : public CHostProgressWindow {
 public:
  explicit CMeddlingWindow(std::vector<CMeddling> meddlings) : meddlings_(std::move(meddlings)) {}
  STDMETHODIMP AddMessage(BSTR bstrText, double dProgress) override {
    const HRESULT hr = CHostProgressWindow::AddMessage(bstrText, dProgress);
    Meddle();
    return hr;
  }
  STDMETHODIMP PumpCheckIsCanceled(VARIANT_BOOL* pvbCancel) override {
    Meddle();
    return CHostProgressWindow::PumpCheckIsCanceled(pvbCancel);
  }
  int rounds = 0;

 private:
  void Meddle() {
    ++rounds;
    for (const CMeddling& m : meddlings_) {
      ClearErrorInfo();
      const HRESULT hr = m.call();
      const CErrorInfoRead info = TakeErrorInfo();
      CHECK_HR(E_FAIL, hr);
      CHECK_EQ(info.description, m.refusal);
    }
  }
  std::vector<CMeddling> meddlings_;
};

std::vector<CMeddling> CommonMeddlings(IClusterEngine* engine) {
  return {
      {[engine] {
         CSafeArray labels(MakeStrings({L"a", L"b"}));
         return engine->SetVariableLabels(labels.Address());
       },
       kLabels},
      {[engine] {
         CSafeArray values(MakeDoubles({5, 5}));
         VARIANT_BOOL ok = VARIANT_FALSE;
         return engine->AddCase(99, values.Address(), nullptr, &ok);
       },
       kCases},
      {[engine] {
         VARIANT_BOOL ok = VARIANT_FALSE;
         return engine->Estimate(nullptr, &ok);
       },
       kNested},
  };
}

// The solutions of the two-group data for 2..4 groups, each as GetGroups gives it.
std::vector<std::vector<LONG>> Memberships(IClusterResults* results) {
  std::vector<std::vector<LONG>> all;
  for (LONG k = 2; k <= 4; ++k) {
    CSafeArray means, cases, groups;
    CHECK_HR(S_OK, results->GetGroups(k, means.Address(), cases.Address(), groups.Address()));
    CHECK_EQ(Doubles(means.Get()).size(), static_cast<size_t>(2 * k));
    all.push_back(Longs(groups.Get()));
  }
  return all;
}


// Estimates with a plain window and then with the meddling one: the second
// estimation ends as the first, with every meddling refused.
void CheckMeddlingIsRefused(IClusterEngine* engine, IClusterResults* results,
                            const std::vector<CMeddling>& meddlings) {
  CHostProgressWindow plain;
  VARIANT_BOOL ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&plain, &ok));
  const std::vector<std::vector<LONG>> expected = Memberships(results);

  CMeddlingWindow window(meddlings);
  ok = VARIANT_FALSE;
  CHECK_HR(S_OK, engine->Estimate(&window, &ok));
  CHECK_EQ(ok, VARIANT_TRUE);
  CHECK(window.rounds > 1);
  CHECK_EQ(MaskTimes(window.Report()), MaskTimes(plain.Report()));
  CheckRange(results, 2, 4);
  CHECK_EQ(Memberships(results), expected);
}

}  // namespace

// Widening the range by one from the first piece had the hierarchical engine
// index its cuts past their end (a page fault), and narrowing it to (3, 3)
// had GetGroups(3) serve the 4-group cut.
HOST_TEST(TheWindowCannotChangeWhatAHierarchicalEstimationReads) {
  TComPtr<IHierarchicalEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewTwoGroupEngine(L"Veltrane.HierarchicalEngine.1", IID_IHierarchicalEngine, engine, results));
  if (!engine) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 4, LM_COMPLETE, VARIANT_FALSE, VARIANT_TRUE));
  IHierarchicalEngine* e = engine.Get();
  std::vector<CMeddling> meddlings = CommonMeddlings(e);
  meddlings.push_back({[e] { return e->SetParameters(2, 5, LM_COMPLETE, VARIANT_FALSE, VARIANT_TRUE); },
                       kParameters});
  meddlings.push_back({[e] { return e->SetParameters(3, 3, LM_SINGLE, VARIANT_FALSE, VARIANT_FALSE); },
                       kParameters});
  CheckMeddlingIsRefused(e, results.Get(), meddlings);
}

HOST_TEST(TheWindowCannotChangeWhatAKMeansEstimationReads) {
  TComPtr<IKMeansEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewTwoGroupEngine(L"Veltrane.KMeansEngine.1", IID_IKMeansEngine, engine, results));
  if (!engine) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 4, 3, 20, 1, 0.0, SS_DISTANCE, 7, VARIANT_FALSE, VARIANT_FALSE));
  IKMeansEngine* e = engine.Get();
  const std::wstring starts = L"User starts cannot be added while an estimation is running.";
  std::vector<CMeddling> meddlings = CommonMeddlings(e);
  meddlings.push_back(
      {[e] { return e->SetParameters(2, 5, 3, 20, 1, 0.0, SS_RANDOM, 7, VARIANT_FALSE, VARIANT_FALSE); },
       kParameters});
  meddlings.push_back({[e] {
                         CSafeArray groups(MakeLongs({1, 1, 1}));
                         return e->AddUserStartCase(11, groups.Address());
                       },
                       starts});
  meddlings.push_back({[e] {
                         CSafeArray means(MakeDoubles({0, 0, 1, 1}));
                         return e->AddUserGroupMeans(2, means.Address());
                       },
                       starts});
  CheckMeddlingIsRefused(e, results.Get(), meddlings);
}

HOST_TEST(TheWindowCannotChangeWhatAnEnsembleEstimationReads) {
  TComPtr<IEnsembleEngine> engine;
  TComPtr<IClusterResults> results;
  CHECK(NewTwoGroupEngine(L"Veltrane.EnsembleEngine.1", IID_IEnsembleEngine, engine, results));
  if (!engine) return;
  CHECK_HR(S_OK, engine->SetParameters(2, 4, VARIANT_FALSE, 5, VARIANT_FALSE, VARIANT_FALSE));
  CHECK_HR(S_OK, engine->AddKMeansRun(3, SS_DISTANCE));
  CHECK_HR(S_OK, engine->AddHierarchicalRun(4, LM_COMPLETE));
  IEnsembleEngine* e = engine.Get();
  const std::wstring runs = L"Ensemble runs cannot be added while an estimation is running.";
  const std::wstring custom = L"The custom ensemble cannot be changed while an estimation is running.";
  std::vector<CMeddling> meddlings = CommonMeddlings(e);
  meddlings.push_back({[e] { return e->SetParameters(2, 5, VARIANT_FALSE, 5, VARIANT_FALSE, VARIANT_FALSE); },
                       kParameters});
  meddlings.push_back({[e] { return e->AddKMeansRun(2, SS_DENSITY); }, runs});
  meddlings.push_back({[e] { return e->AddHierarchicalRun(2, LM_SINGLE); }, runs});
  meddlings.push_back({[e] {
                         CSafeArray groups(MakeLongs({2}));
                         return e->SetCustomEnsembleInfo(groups.Address());
                       },
                       custom});
  meddlings.push_back({[e] {
                         CSafeArray groups(MakeLongs({1}));
                         return e->AddCustomEnsembleCase(11, groups.Address());
                       },
                       custom});
  CheckMeddlingIsRefused(e, results.Get(), meddlings);
}

namespace {

// A window that releases the host's only reference to the engine at the
// first piece, and asks the module then whether any object is alive.
class CReleasingWindow : public CHostProgressWindow {
 public:
  explicit CReleasingWindow(IUnknown* engine) : engine_(engine) {}
  STDMETHODIMP AddMessage(BSTR bstrText, double dProgress) override {
    const HRESULT hr = CHostProgressWindow::AddMessage(bstrText, dProgress);
    if (engine_ != nullptr) {
      engine_->Release();
      engine_ = nullptr;
      auto canUnload = reinterpret_cast<FCanUnloadNow>(OrvaneExport("DllCanUnloadNow"));
      canUnloadAfterRelease = canUnload ? canUnload() : E_UNEXPECTED;
    }
    return hr;
  }
  HRESULT canUnloadAfterRelease = E_UNEXPECTED;

 private:
  IUnknown* engine_;
};

// Creates the class by progId, adds the two-group data and sets its
// parameters; answers its IClusterEngine (the only reference) or nullptr.
template <typename T>
IClusterEngine* OnlyReference(const wchar_t* progId, REFIID riid, const std::function<HRESULT(T*)>& setUp) {
  TComPtr<T> engine;
  Create(progId, riid, engine);
  CHECK(engine);
  if (!engine) return nullptr;
  CHECK(AddTwoGroups(engine.Get()));
  CHECK_HR(S_OK, setUp(engine.Get()));
  IClusterEngine* only = nullptr;
  CHECK_HR(S_OK, engine->QueryInterface(IID_IClusterEngine, reinterpret_cast<void**>(&only)));
  return only;  // engine's own reference goes with it
}

}  // namespace

// The host is at fault, but the engine keeps itself alive until Estimate
// returns; the last release then frees it.
HOST_TEST(AnEngineOutlivesTheHostsLastReleaseDuringItsEstimate) {
  auto canUnload = reinterpret_cast<FCanUnloadNow>(OrvaneExport("DllCanUnloadNow"));
  CHECK(canUnload);
  if (!canUnload) return;
  // One engine of each class, made only when its turn comes, so that it is
  // the only object alive.
  const std::vector<std::function<IClusterEngine*()>> makers = {
      [] {
        return OnlyReference<IKMeansEngine>(L"Veltrane.KMeansEngine.1", IID_IKMeansEngine, [](IKMeansEngine* e) {
          return e->SetParameters(2, 4, 5, 20, 1, 0.0, SS_DISTANCE, 7, VARIANT_FALSE, VARIANT_FALSE);
        });
      },
      [] {
        return OnlyReference<IHierarchicalEngine>(
            L"Veltrane.HierarchicalEngine.1", IID_IHierarchicalEngine,
            [](IHierarchicalEngine* e) { return e->SetParameters(2, 4, LM_AVERAGE, VARIANT_FALSE, VARIANT_TRUE); });
      },
      [] {
        return OnlyReference<IEnsembleEngine>(L"Veltrane.EnsembleEngine.1", IID_IEnsembleEngine,
                                              [](IEnsembleEngine* e) {
                                                const HRESULT hr =
                                                    e->SetParameters(2, 3, VARIANT_FALSE, 5, VARIANT_FALSE, VARIANT_FALSE);
                                                return FAILED(hr) ? hr : e->AddKMeansRun(3, SS_DISTANCE);
                                              });
      },
  };
  for (const auto& make : makers) {
    CHECK_HR(S_OK, canUnload());
    IClusterEngine* engine = make();
    if (engine == nullptr) continue;
    CHECK_HR(S_FALSE, canUnload());  // the engine is alive
    CReleasingWindow window(engine);
    VARIANT_BOOL ok = VARIANT_FALSE;
    CHECK_HR(S_OK, engine->Estimate(&window, &ok));
    CHECK_EQ(ok, VARIANT_TRUE);
    CHECK_HR(S_FALSE, window.canUnloadAfterRelease);
    CHECK(window.Count(CHostProgressWindow::EKind::kHide) == 1);
    CHECK_HR(S_OK, canUnload());  // freed on the way out of Estimate
  }
}
