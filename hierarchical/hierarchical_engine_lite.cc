#include "hierarchical/hierarchical_engine_lite.h"

CHierarchicalEngineLite::~CHierarchicalEngineLite() = default;

void CHierarchicalEngineLite::SetNumVariables(int32_t n) { numVariables_ = n; }

void CHierarchicalEngineLite::AddCases(const TVector<CCase>& cases) {
  for (int32_t i = 0; i < cases.Size(); ++i) {
    if (cases[i].NumVariables() != numVariables_)
      throw CBasicException(L"The number of variables does not match the expected number.", E_FAIL);
    cases_.push_back(cases[i]);
  }
}

void CHierarchicalEngineLite::AddRequests(int32_t linkage, const TVector<int32_t>& numGroups) {
  for (int32_t i = 0; i < numGroups.Size(); ++i) {
    bool known = false;
    for (const CHierLiteResult& r : requests_)
      if (r.NumGroups() == numGroups[i] && r.Linkage() == linkage) known = true;
    if (!known) requests_.emplace_back(numGroups[i], linkage);
  }
}

int32_t CHierarchicalEngineLite::GetSolution(int32_t, int32_t, std::wstring& errorText) {
  errorText = L"The solution was not in the request list.";
  return E_FAIL;
}

TVector<int32_t> CHierarchicalEngineLite::GetMemberships() const { return current_; }

int32_t CHierarchicalEngineLite::RunLinkage(int32_t, std::wstring&) { return 0; }
