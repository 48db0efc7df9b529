#include "component/hierarchical_engine.h"

#include "component/engine_classes.h"

CHierarchicalEngine::CHierarchicalEngine(IUnknown* outer)
    : TClusterEngine(outer, CLSID_HierarchicalEngine, IID_IHierarchicalEngine) {}

STDMETHODIMP CHierarchicalEngine::SetParameters(LONG lMinGroups, LONG lMaxGroups,
                                                ENUM_LINKAGE_METHOD enumLinkage,
                                                VARIANT_BOOL vbShowSortedDeviations,
                                                VARIANT_BOOL vbTabulateAllSolutions) {
  return Call(IID_IHierarchicalEngine, [&](std::wstring&) {
    engine_.SetParameters(lMinGroups, lMaxGroups, static_cast<int32_t>(enumLinkage),
                          ToFlag(vbShowSortedDeviations), ToFlag(vbTabulateAllSolutions));
    range_.Set(lMinGroups, lMaxGroups);
    return S_OK;
  });
}

HRESULT CreateHierarchicalEngine(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateComponentObject<CHierarchicalEngine>(outer, riid, ppv);
}
