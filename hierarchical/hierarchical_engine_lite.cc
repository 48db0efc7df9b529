#include "hierarchical/hierarchical_engine_lite.h"

#include "foundation/basic_exception.h"
#include "foundation/matrix.h"
#include "hierarchical/agglomeration.h"
#include "foundation/failure_status.h"
#include "hierarchical/linkage_method.h"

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
  if (!IsValidLinkage(linkage))
    throw CBasicException(FormatText(L"The linkage method %d is not one of single (0), average "
                                     L"(1) or complete (2).",
                                     linkage),
                          E_FAIL);
  for (int32_t i = 0; i < numGroups.Size(); ++i) {
    if (numGroups[i] < 1)
      throw CBasicException(
          FormatText(L"A hierarchical solution needs at least 1 group; %d groups were requested.",
                     numGroups[i]),
          E_FAIL);
    bool known = false;
    for (const CHierLiteResult& r : requests_)
      if (r.NumGroups() == numGroups[i] && r.Linkage() == linkage) known = true;
    if (!known) requests_.emplace_back(numGroups[i], linkage);
  }
}

int32_t CHierarchicalEngineLite::GetSolution(int32_t numGroups, int32_t linkage,
                                             std::wstring& errorText) {
  return RunCatchingFailures(
      [&]() -> int32_t {
        CHierLiteResult* request = nullptr;
        for (CHierLiteResult& r : requests_) {
          if (r.NumGroups() == numGroups && r.Linkage() == linkage) {
            request = &r;
            break;
          }
        }
        if (request == nullptr) {
          errorText = L"The solution was not in the request list.";
          return E_FAIL;
        }
        if (request->Memberships().Size() == 0) {
          const int32_t status = RunLinkage(linkage, errorText);
          if (status != 0) return status;
        }
        current_ = request->Memberships();
        return current_.Size() == 0 ? 1 : 0;
      },
      errorText);
}

TVector<int32_t> CHierarchicalEngineLite::GetMemberships() const { return current_; }

int32_t CHierarchicalEngineLite::RunLinkage(int32_t linkage, std::wstring& errorText) {
  return RunCatchingFailures(
      [&]() -> int32_t {
        const int32_t n = static_cast<int32_t>(cases_.size());
        int32_t smallest = n;
        for (const CHierLiteResult& r : requests_)
          if (r.Linkage() == linkage && r.NumGroups() < smallest) smallest = r.NumGroups();

        TVector<CCase> cases(n);
        for (int32_t i = 0; i < n; ++i) cases[i] = cases_[static_cast<size_t>(i)];
        TMatrix<double> distances;
        FillDistanceMatrix(cases, distances);

        // Member lists as chains through next[]: position k's cluster holds
        // head[k], next[head[k]], ... up to tail[k]; -1 ends a chain.
        TVector<int32_t> sizes(n);
        TVector<int32_t> head(n);
        TVector<int32_t> tail(n);
        TVector<int32_t> next(n);
        for (int32_t k = 0; k < n; ++k) {
          sizes[k] = 1;
          head[k] = tail[k] = k;
          next[k] = -1;
        }

        const bool average = linkage == kLinkageAverage;
        const bool keepSmaller = linkage == kLinkageSingle;
        for (int32_t clusters = n - 1; clusters >= smallest; --clusters) {
          int32_t f = 0;
          int32_t e = 0;
          if (!FindClosestPair(distances, sizes, average, f, e))
            throw CBasicException(
                FormatText(L"Cannot merge %d clusters into %d: no finite distance is left between "
                           L"them (the data hold values that are not finite or too large).",
                           clusters + 1, clusters),
                E_FAIL);
          for (int32_t s = 0; s < n; ++s) {
            if (sizes[s] <= 0 || s == f || s == e) continue;
            const double viaE = distances(s, e);
            double updated = distances(s, f);
            if (average)
              updated = updated + viaE;
            else if (keepSmaller ? viaE < updated : viaE > updated)
              updated = viaE;
            distances(s, f) = updated;
            distances(f, s) = updated;
            distances(s, e) = 0.0;
            distances(e, s) = 0.0;
          }
          sizes[f] += sizes[e];
          sizes[e] = 0;
          next[tail[f]] = head[e];
          tail[f] = tail[e];
          head[e] = tail[e] = -1;

          for (CHierLiteResult& r : requests_) {
            if (r.Linkage() != linkage || r.NumGroups() != clusters) continue;
            TVector<int32_t>& labels = r.Memberships();
            labels.Resize(n);
            for (int32_t i = 0; i < n; ++i) labels[i] = -1;
            int32_t label = 0;
            for (int32_t k = 0; k < n; ++k) {
              if (sizes[k] <= 0) continue;
              for (int32_t member = head[k]; member >= 0; member = next[member]) labels[member] = label;
              ++label;
            }
            break;
          }
        }
        return 0;
      },
      errorText);
}
