#pragma once
// TClusterEngine<Impl, EngineInterface, Extra...>: what the three engine
// classes share: the computation object and the solution range, the interface
// table (ISupportErrorInfo first, the engine interface, which also answers for
// IClusterEngine, IClusterResults, then Extra), InterfaceSupportsErrorInfo, and
// the wrappers of IClusterEngine and IClusterResults.
//
// Impl offers SetVariableLabels, AddCase, Estimate, the solution accessors
// that GetGroups reads and EstimatedRange, the range a successful estimation
// moves to.
#include <windows.h>

#include <string>
#include <vector>

#include "component/com_call.h"
#include "component/component_object.h"
#include "component/safe_array_conversion.h"
#include "component/status_window_adapter.h"
#include "model/results.h"
#include "orvane.h"

template <typename Impl, typename EngineInterface, typename... Extra>
class TClusterEngine : public TComponentObject<ISupportErrorInfo, EngineInterface, IClusterResults, Extra...> {
  using Base = TComponentObject<ISupportErrorInfo, EngineInterface, IClusterResults, Extra...>;

 public:
  // clsid names the class in error reports; engineIid is the engine interface.
  TClusterEngine(IUnknown* outer, REFCLSID clsid, REFIID engineIid)
      : Base(outer), clsid_(clsid), engineIid_(engineIid) {}

  // ISupportErrorInfo: S_OK for the interfaces that carry engine methods.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    if (IsEqualIID(riid, engineIid_) || IsEqualIID(riid, IID_IClusterEngine) ||
        IsEqualIID(riid, IID_IClusterResults) || SupportsErrorInfoExtra(riid))
      return S_OK;
    return S_FALSE;
  }

  // IClusterEngine
  STDMETHODIMP SetVariableLabels(SAFEARRAY** psabstrLabels) override {
    return Call(IID_IClusterEngine, [&](std::wstring&) {
      engine_.SetVariableLabels(ReadStringArray(psabstrLabels, L"psabstrLabels"));
      return S_OK;
    });
  }

  // pbstrResults is neither read nor written.
  STDMETHODIMP AddCase(LONG lCaseNum, SAFEARRAY** psadVariables, BSTR* /*pbstrResults*/,
                       VARIANT_BOOL* pvbSuccess) override {
    return Call(IID_IClusterEngine, [&](std::wstring&) {
      CheckOutPointer(pvbSuccess, L"pvbSuccess");
      *pvbSuccess = VARIANT_FALSE;
      engine_.AddCase(lCaseNum, ReadDoubleArray(psadVariables, L"psadVariables"));
      *pvbSuccess = VARIANT_TRUE;
      return S_OK;
    });
  }

  // Completed: S_OK and true, the range moves. Cancelled: 1 (S_FALSE) without
  // error information. Failed: the engine's code and description. The object
  // holds a reference to itself while it calls out to the window, so that a
  // window releasing the host's last reference cannot free it mid-call.
  STDMETHODIMP Estimate(IClusterStatus* pciProgress, VARIANT_BOOL* pvbSuccess) override {
    const CSelfReference self(static_cast<EngineInterface*>(this));
    return Call(IID_IClusterEngine, [&](std::wstring& description) -> HRESULT {
      CheckOutPointer(pvbSuccess, L"pvbSuccess");
      *pvbSuccess = VARIANT_FALSE;
      CStatusWindowAdapter window(pciProgress);
      const int32_t code = engine_.Estimate(pciProgress != nullptr ? &window : nullptr, description);
      if (code < 0 && description.empty()) description = kUnknownFailureMessage;
      if (code != 0) return code;
      range_ = engine_.EstimatedRange();
      *pvbSuccess = VARIANT_TRUE;
      return S_OK;
    });
  }

  // IClusterResults
  STDMETHODIMP GetNumGroups(LONG* plMinGroups, LONG* plMaxGroups) override {
    return Call(IID_IClusterResults, [&](std::wstring&) {
      CheckOutPointer(plMinGroups, L"plMinGroups");
      CheckOutPointer(plMaxGroups, L"plMaxGroups");
      *plMinGroups = range_.Min();
      *plMaxGroups = range_.Max();
      return S_OK;
    });
  }

  STDMETHODIMP GetGroups(LONG lNumGroups, SAFEARRAY** psadGroupVariables, SAFEARRAY** psalCaseNumbers,
                         SAFEARRAY** psalCaseMembership) override {
    return Call(IID_IClusterResults, [&](std::wstring&) {
      const CGroupsResult result = ::GetGroups(range_, engine_, lNumGroups);
      CheckResultArray(psadGroupVariables, VT_R8, L"psadGroupVariables");
      CheckResultArray(psalCaseNumbers, VT_I4, L"psalCaseNumbers");
      CheckResultArray(psalCaseMembership, VT_I4, L"psalCaseMembership");
      WriteDoubleArray(psadGroupVariables, result.groupVariables, L"psadGroupVariables");
      WriteLongArray(psalCaseNumbers, result.caseNumbers, L"psalCaseNumbers");
      WriteLongArray(psalCaseMembership, result.memberships, L"psalCaseMembership");
      return S_OK;
    });
  }

 protected:
  // A reference to the object for the length of one call: taken on the
  // controlling unknown (the outer object when aggregated), released when the
  // call has returned its code, which may free the object.
  class CSelfReference {
   public:
    explicit CSelfReference(IUnknown* object) : object_(object) { object_->AddRef(); }
    ~CSelfReference() { object_->Release(); }
    CSelfReference(const CSelfReference&) = delete;
    CSelfReference& operator=(const CSelfReference&) = delete;

   private:
    IUnknown* object_;
  };

  // Runs body through the common wrapper pattern, naming iid in error reports.
  template <typename Body>
  HRESULT Call(REFIID iid, Body&& body) {
    return ComCall(clsid_, iid, body);
  }

  void* FindInterface(REFIID riid) override {
    if (IsEqualIID(riid, IID_ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
    if (IsEqualIID(riid, engineIid_) || IsEqualIID(riid, IID_IClusterEngine))
      return static_cast<EngineInterface*>(this);
    if (IsEqualIID(riid, IID_IClusterResults)) return static_cast<IClusterResults*>(this);
    return nullptr;
  }
  virtual bool SupportsErrorInfoExtra(REFIID) const { return false; }

  Impl engine_;
  CSolutionRange range_;

 private:
  const CLSID& clsid_;
  const IID& engineIid_;
};
