#pragma once
// CHierarchicalEngine: the HierarchicalEngine class around CHierarchicalEngineImpl.
#include <windows.h>

#include "component/cluster_engine.h"
#include "hierarchical/hierarchical_engine_impl.h"

class CHierarchicalEngine : public TClusterEngine<CHierarchicalEngineImpl, IHierarchicalEngine> {
 public:
  explicit CHierarchicalEngine(IUnknown* outer);

  // IHierarchicalEngine: stores the five values; the range becomes
  // (lMinGroups, lMaxGroups) once the engine has taken them.
  STDMETHODIMP SetParameters(LONG lMinGroups, LONG lMaxGroups, ENUM_LINKAGE_METHOD enumLinkage,
                             VARIANT_BOOL vbShowSortedDeviations,
                             VARIANT_BOOL vbTabulateAllSolutions) override;

 private:
};
