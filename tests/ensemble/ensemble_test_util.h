#pragma once
// Small conversions and readers shared by the ensemble tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/vector.h"
#include "tests/support/fixtures.h"

// The stored ensemble as GetEnsembleInfo answers it.
struct CEnsembleInfo {
  int32_t numSolutions = -1;
  TVector<int32_t> groups, caseNumbers, memberships;
};

inline CEnsembleInfo EnsembleInfo(const CEnsembleEngineImpl& engine) {
  CEnsembleInfo info;
  engine.GetEnsembleInfo(info.numSolutions, info.groups, info.caseNumbers, info.memberships);
  return info;
}

