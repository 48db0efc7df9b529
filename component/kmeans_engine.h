#pragma once
// CKMeansEngine: the KMeansEngine class around CKMeansEngineImpl.
#include <windows.h>

#include "component/cluster_engine.h"
#include "kmeans/kmeans_engine_impl.h"

class CKMeansEngine : public TClusterEngine<CKMeansEngineImpl, IKMeansEngine> {
 public:
  explicit CKMeansEngine(IUnknown* outer);

  // IKMeansEngine
  // Stores the ten values; the range becomes (lMinGroups, lMaxGroups) only
  // when the engine took them without a failure.
  STDMETHODIMP SetParameters(LONG lMinGroups, LONG lMaxGroups, LONG lNumReplications,
                             LONG lMaxIterations, LONG lMinGroupSize, double dOutlierDistance,
                             ENUM_START_STRATEGY enumStart, LONG lRandomSeed,
                             VARIANT_BOOL vbShowSortedDeviations,
                             VARIANT_BOOL vbTabulateAllSolutions) override;
  // The case's 1-based groups, one per number of groups of the current range.
  STDMETHODIMP AddUserStartCase(LONG lCaseNum, SAFEARRAY** psalGroupMembership) override;
  // lNumGroups records, group-major, each of (element count / lNumGroups)
  // values; surplus values at the end are ignored, and lNumGroups < 1 builds
  // no record.
  STDMETHODIMP AddUserGroupMeans(LONG lNumGroups, SAFEARRAY** psadGroupVariables) override;

 private:
};
