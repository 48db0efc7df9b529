#include "component/kmeans_engine.h"

#include "component/engine_classes.h"
#include "kmeans/start_strategy.h"

// The type library's start strategies carry the engine's values.
static_assert(static_cast<int>(SS_DISTANCE) == orvane::SS_DISTANCE &&
              static_cast<int>(SS_HIERARCHICAL) == orvane::SS_HIERARCHICAL &&
              static_cast<int>(SS_DENSITY) == orvane::SS_DENSITY &&
              static_cast<int>(SS_MIXED) == orvane::SS_MIXED &&
              static_cast<int>(SS_RANDOM) == orvane::SS_RANDOM &&
              static_cast<int>(SS_USER_CASE) == orvane::SS_USER_CASE &&
              static_cast<int>(SS_USER_MEAN) == orvane::SS_USER_MEAN);

CKMeansEngine::CKMeansEngine(IUnknown* outer) : TClusterEngine(outer, CLSID_KMeansEngine, IID_IKMeansEngine) {}

STDMETHODIMP CKMeansEngine::SetParameters(LONG lMinGroups, LONG lMaxGroups, LONG lNumReplications,
                                          LONG lMaxIterations, LONG lMinGroupSize,
                                          double dOutlierDistance, ENUM_START_STRATEGY enumStart,
                                          LONG lRandomSeed, VARIANT_BOOL vbShowSortedDeviations,
                                          VARIANT_BOOL vbTabulateAllSolutions) {
  return Call(IID_IKMeansEngine, [&](std::wstring&) {
    engine_.SetParameters({.minGroups = lMinGroups,
                           .maxGroups = lMaxGroups,
                           .numReplications = lNumReplications,
                           .maxIterations = lMaxIterations,
                           .minGroupSize = lMinGroupSize,
                           .outlierDistance = dOutlierDistance,
                           .startStrategy = static_cast<int32_t>(enumStart),
                           .randomSeed = lRandomSeed,
                           .showSortedDeviations = ToFlag(vbShowSortedDeviations),
                           .tabulateAllSolutions = ToFlag(vbTabulateAllSolutions)});
    range_.Set(lMinGroups, lMaxGroups);
    return S_OK;
  });
}

STDMETHODIMP CKMeansEngine::AddUserStartCase(LONG lCaseNum, SAFEARRAY** psalGroupMembership) {
  return Call(IID_IKMeansEngine, [&](std::wstring&) {
    const TVector<int32_t> values = ReadLongArray(psalGroupMembership, L"psalGroupMembership");
    const std::vector<int32_t> list(values.Data(), values.Data() + values.Size());
    // The membership is built against range_, the range of the last SetParameters that succeeded,
    // and not against limits given by the caller.
    engine_.AddUserStartCase(CCaseMembership(lCaseNum, range_.Min(), range_.Max(), list));
    return S_OK;
  });
}

STDMETHODIMP CKMeansEngine::AddUserGroupMeans(LONG lNumGroups, SAFEARRAY** psadGroupVariables) {
  return Call(IID_IKMeansEngine, [&](std::wstring&) {
    const TVector<double> values = ReadDoubleArray(psadGroupVariables, L"psadGroupVariables");
    TVector<CCase> groups;
    // The engine refuses a number of groups outside its range before it looks
    // at the records, so none are built for one: an absurd count would
    // otherwise fail on memory instead of with the engine's message.
    const bool inRange = engine_.MinGroups() != 0 && engine_.MaxGroups() != 0 &&
                         lNumGroups >= engine_.MinGroups() && lNumGroups <= engine_.MaxGroups();
    // The test for at least 1 also protects the division below from a zero count. When the
    // condition fails, groups stays empty and the engine still gets the call, so that it can
    // answer with its own message.
    if (lNumGroups >= 1 && inRange) {
      // Integer division drops the remainder: 7 values for 3 groups give 2 per group. Group 1 then
      // reads values[2] and values[3], and values[6] is not used.
      const int32_t perGroup = values.Size() / lNumGroups;
      groups.Resize(lNumGroups);
      TVector<double> means(perGroup);
      for (int32_t j = 0; j < lNumGroups; ++j) {
        for (int32_t v = 0; v < perGroup; ++v) means[v] = values[j * perGroup + v];
        // means is one buffer reused for every group, so it is refilled completely before each
        // record is built; the record number j is 0-based.
        groups[j] = CCase(j, means);
      }
    }
    engine_.AddUserGroupMeans(lNumGroups, groups);
    return S_OK;
  });
}

HRESULT CreateKMeansEngine(IUnknown* outer, REFIID riid, void** ppv) {
  // CreateComponentObject holds one inner reference around the query. With outer given, riid has
  // to be IID_IUnknown: a reference on another interface would go to the outer object, and the
  // closing Release would take the inner count from 1 to 0 and delete the new object.
  return CreateComponentObject<CKMeansEngine>(outer, riid, ppv);
}
