#include "hierarchical/hierarchical_engine_impl.h"

CHierarchicalEngineImpl::~CHierarchicalEngineImpl() = default;

void CHierarchicalEngineImpl::SetParameters(int32_t lMinGroups, int32_t lMaxGroups,
                                            int32_t enumLinkage, bool vbShowSortedDeviations,
                                            bool vbTabulateAllSolutions) {
  minGroups_ = lMinGroups;
  maxGroups_ = lMaxGroups;
  linkage_ = enumLinkage;
  showSortedDeviations_ = vbShowSortedDeviations;
  tabulateAllSolutions_ = vbTabulateAllSolutions;
}

void CHierarchicalEngineImpl::SetVariableLabels(const std::vector<std::wstring>& labels) {
  store_.SetVariableLabels(labels);
}

void CHierarchicalEngineImpl::AddCase(int32_t caseNumber, const TVector<double>& values) {
  store_.AddCase(caseNumber, values);
}

bool CHierarchicalEngineImpl::HoldsSolution(int32_t k) const {
  const int32_t row = k - solutionsMin_;
  if (row < 0 || row >= solutions_.Rows()) return false;
  return solutions_(row, 0).GetGroupCount() == k;
}

TVector<CCase> CHierarchicalEngineImpl::SolutionMeans(int32_t k) const {
  return solutions_(k - solutionsMin_, 0).GetMeans();
}

TVector<int32_t> CHierarchicalEngineImpl::SolutionMemberships(int32_t k) const {
  return solutions_(k - solutionsMin_, 0).Memberships(store_.EstimationCases());
}

int32_t CHierarchicalEngineImpl::Estimate(IStatusWindow*, std::wstring& errorText) {
  errorText = L"Not yet available.";
  return E_FAIL;
}
