#pragma once
// CEnsembleEngine: the EnsembleEngine class around CEnsembleEngineImpl; it
// also answers IEnsembleResults.
#include <windows.h>

#include "component/cluster_engine.h"
#include "ensemble/ensemble_engine_impl.h"

class CEnsembleEngine : public TClusterEngine<CEnsembleEngineImpl, IEnsembleEngine, IEnsembleResults> {
 public:
  explicit CEnsembleEngine(IUnknown* outer);

  // IEnsembleEngine
  // Stores the six values; the range becomes (lMinGroups, lMaxGroups).
  STDMETHODIMP SetParameters(LONG lMinGroups, LONG lMaxGroups, VARIANT_BOOL vbCustomEnsemble,
                             LONG lRandomSeed, VARIANT_BOOL vbShowSortedDeviations,
                             VARIANT_BOOL vbTabulateAllSolutions) override;
  STDMETHODIMP AddKMeansRun(LONG lNumGroups, ENUM_START_STRATEGY enumStart) override;
  STDMETHODIMP AddHierarchicalRun(LONG lNumGroups, ENUM_LINKAGE_METHOD enumLinkage) override;
  STDMETHODIMP SetCustomEnsembleInfo(SAFEARRAY** psalGroupSolutions) override;
  STDMETHODIMP AddCustomEnsembleCase(LONG lCaseNum, SAFEARRAY** psalGroupMembership) override;

  // IEnsembleResults: the ensemble of the last estimation.
  STDMETHODIMP GetEnsembleInfo(LONG* plNumSolutions, SAFEARRAY** psalSolutionGroups,
                               SAFEARRAY** psalCaseNumbers, SAFEARRAY** psalCaseMembership) override;

 private:
  void* FindInterface(REFIID riid) override;
  bool SupportsErrorInfoExtra(REFIID riid) const override;
};
