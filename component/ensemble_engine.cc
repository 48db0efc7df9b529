#include "component/ensemble_engine.h"

#include "component/engine_classes.h"

CEnsembleEngine::CEnsembleEngine(IUnknown* outer)
    : TClusterEngine(outer, CLSID_EnsembleEngine, IID_IEnsembleEngine) {}

STDMETHODIMP CEnsembleEngine::SetParameters(LONG lMinGroups, LONG lMaxGroups, VARIANT_BOOL vbCustomEnsemble,
                                            LONG lRandomSeed, VARIANT_BOOL vbShowSortedDeviations,
                                            VARIANT_BOOL vbTabulateAllSolutions) {
  return Call(IID_IEnsembleEngine, [&](std::wstring&) {
    engine_.SetParameters({.minGroups = lMinGroups,
                           .maxGroups = lMaxGroups,
                           .customEnsemble = ToFlag(vbCustomEnsemble),
                           .randomSeed = lRandomSeed,
                           .showSortedDeviations = ToFlag(vbShowSortedDeviations),
                           .tabulateAllSolutions = ToFlag(vbTabulateAllSolutions)});
    range_.Set(lMinGroups, lMaxGroups);
    return S_OK;
  });
}

STDMETHODIMP CEnsembleEngine::AddKMeansRun(LONG lNumGroups, ENUM_START_STRATEGY enumStart) {
  return Call(IID_IEnsembleEngine, [&](std::wstring&) {
    engine_.AddKMeansRun(lNumGroups, static_cast<int32_t>(enumStart));
    return S_OK;
  });
}

STDMETHODIMP CEnsembleEngine::AddHierarchicalRun(LONG lNumGroups, ENUM_LINKAGE_METHOD enumLinkage) {
  return Call(IID_IEnsembleEngine, [&](std::wstring&) {
    engine_.AddHierarchicalRun(lNumGroups, static_cast<int32_t>(enumLinkage));
    return S_OK;
  });
}

STDMETHODIMP CEnsembleEngine::SetCustomEnsembleInfo(SAFEARRAY** psalGroupSolutions) {
  return Call(IID_IEnsembleEngine, [&](std::wstring&) {
    engine_.SetCustomEnsembleInfo(ReadLongArray(psalGroupSolutions, L"psalGroupSolutions"));
    return S_OK;
  });
}

STDMETHODIMP CEnsembleEngine::AddCustomEnsembleCase(LONG lCaseNum, SAFEARRAY** psalGroupMembership) {
  return Call(IID_IEnsembleEngine, [&](std::wstring&) {
    // The array is read while the arguments are evaluated, so a read that throws adds no case to
    // the engine.
    engine_.AddCustomEnsembleCase(lCaseNum, ReadLongArray(psalGroupMembership, L"psalGroupMembership"));
    return S_OK;
  });
}

STDMETHODIMP CEnsembleEngine::GetEnsembleInfo(LONG* plNumSolutions, SAFEARRAY** psalSolutionGroups,
                                              SAFEARRAY** psalCaseNumbers, SAFEARRAY** psalCaseMembership) {
  // Names IID_IEnsembleResults, unlike the other methods, because this one belongs to the results
  // interface.
  return Call(IID_IEnsembleResults, [&](std::wstring&) {
    // All four destinations are checked before the engine is asked or anything is written. Their
    // results are not looked at, so a check can stop the call only by throwing.
    CheckOutPointer(plNumSolutions, L"plNumSolutions");
    CheckResultArray(psalSolutionGroups, VT_I4, L"psalSolutionGroups");
    CheckResultArray(psalCaseNumbers, VT_I4, L"psalCaseNumbers");
    CheckResultArray(psalCaseMembership, VT_I4, L"psalCaseMembership");
    int32_t numSolutions = 0;
    TVector<int32_t> solutionGroups;
    TVector<int32_t> caseNumbers;
    TVector<int32_t> memberships;
    // The engine fills locals, so an exception here leaves the caller's count and arrays
    // unwritten.
    engine_.GetEnsembleInfo(numSolutions, solutionGroups, caseNumbers, memberships);
    *plNumSolutions = numSolutions;
    WriteLongArray(psalSolutionGroups, solutionGroups, L"psalSolutionGroups");
    WriteLongArray(psalCaseNumbers, caseNumbers, L"psalCaseNumbers");
    WriteLongArray(psalCaseMembership, memberships, L"psalCaseMembership");
    return S_OK;
  });
}

void* CEnsembleEngine::FindInterface(REFIID riid) {
  // The cast must come before the conversion to void*: CInner::QueryInterface uses the pointer as
  // an IUnknown, and each base interface has its own address within the object. No reference is
  // added here, since that caller adds it.
  if (IsEqualIID(riid, IID_IEnsembleResults)) return static_cast<IEnsembleResults*>(this);
  return TClusterEngine::FindInterface(riid);
}

bool CEnsembleEngine::SupportsErrorInfoExtra(REFIID riid) const { return IsEqualIID(riid, IID_IEnsembleResults); }

HRESULT CreateEnsembleEngine(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateComponentObject<CEnsembleEngine>(outer, riid, ppv);
}
