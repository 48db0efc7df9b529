#include "kmeans/kmeans_engine_impl.h"

#include <climits>

CKMeansEngineImpl::CKMeansEngineImpl() = default;
CKMeansEngineImpl::~CKMeansEngineImpl() = default;

void CKMeansEngineImpl::SetVariableLabels(const std::vector<std::wstring>& labels) {
  store_.SetVariableLabels(labels);
}

void CKMeansEngineImpl::AddCase(int32_t caseNumber, const TVector<double>& values) {
  store_.AddCase(caseNumber, values);
}

void CKMeansEngineImpl::SetParameters(int32_t lMinGroups, int32_t lMaxGroups,
                                      int32_t lNumReplications, int32_t lMaxIterations,
                                      int32_t lMinGroupSize, double dOutlierDistance,
                                      int32_t enumStart, int32_t lRandomSeed,
                                      bool vbShowSortedDeviations, bool vbTabulateAllSolutions) {
  minGroups_ = lMinGroups;
  maxGroups_ = lMaxGroups;
  numReplications_ = lNumReplications;
  maxIterations_ = lMaxIterations;
  minGroupSize_ = lMinGroupSize;
  outlierDistance_ = dOutlierDistance;
  startStrategy_ = enumStart;
  randomSeed_ = lRandomSeed;
  showSortedDeviations_ = vbShowSortedDeviations;
  tabulateAllSolutions_ = vbTabulateAllSolutions;
}

void CKMeansEngineImpl::AddUserStartCase(const CCaseMembership& record) {
  userStartCases_.push_back(record);
}

void CKMeansEngineImpl::AddUserGroupMeans(int32_t, const TVector<CCase>&) {}

int32_t CKMeansEngineImpl::Estimate(IStatusWindow*, std::wstring&) { return 0; }

void CKMeansEngineImpl::GetEstimatedRange(int32_t& min, int32_t& max) const {
  min = INT32_MAX;
  max = INT32_MIN;
}

void CKMeansEngineImpl::SetClock(const IClock* clock) { clock_ = clock; }

bool CKMeansEngineImpl::HoldsSolution(int32_t) const { return false; }

TVector<CCase> CKMeansEngineImpl::SolutionMeans(int32_t) const { return TVector<CCase>(); }

TVector<int32_t> CKMeansEngineImpl::SolutionMemberships(int32_t) const {
  return TVector<int32_t>();
}
