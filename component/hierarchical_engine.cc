#include "component/hierarchical_engine.h"

#include "component/engine_classes.h"
#include "hierarchical/linkage_method.h"

// The type library's linkage methods carry the engine's values.
static_assert(static_cast<int>(LM_SINGLE) == orvane::LM_SINGLE &&
              static_cast<int>(LM_AVERAGE) == orvane::LM_AVERAGE &&
              static_cast<int>(LM_COMPLETE) == orvane::LM_COMPLETE &&
              static_cast<int>(LM_WARD) == orvane::LM_WARD);

CHierarchicalEngine::CHierarchicalEngine(IUnknown* outer)
    : TClusterEngine(outer, CLSID_HierarchicalEngine, IID_IHierarchicalEngine) {}

STDMETHODIMP CHierarchicalEngine::SetParameters(LONG lMinGroups, LONG lMaxGroups,
                                                ENUM_LINKAGE_METHOD enumLinkage,
                                                VARIANT_BOOL vbShowSortedDeviations,
                                                VARIANT_BOOL vbTabulateAllSolutions) {
  return Call(IID_IHierarchicalEngine, [&](std::wstring&) {
    engine_.SetParameters({.minGroups = lMinGroups,
                           .maxGroups = lMaxGroups,
                           .linkage = static_cast<int32_t>(enumLinkage),
                           .showSortedDeviations = ToFlag(vbShowSortedDeviations),
                           .tabulateAllSolutions = ToFlag(vbTabulateAllSolutions)});
    range_.Set(lMinGroups, lMaxGroups);
    return S_OK;
  });
}

HRESULT CreateHierarchicalEngine(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateComponentObject<CHierarchicalEngine>(outer, riid, ppv);
}
