#include "kmeans/kmeans_engine_lite.h"

#include <cfloat>

#include "foundation/basic_exception.h"
#include "foundation/failure_status.h"
#include "kmeans/iteration.h"
#include "kmeans/starting_points.h"

namespace {
constexpr int32_t kLitePasses = 1000;
}  // namespace

CKMeansEngineLite::~CKMeansEngineLite() = default;

void CKMeansEngineLite::SetNumVariables(int32_t n) { numVariables_ = n; }

void CKMeansEngineLite::ClearCases() { cases_.Resize(0); }

void CKMeansEngineLite::AddCases(const TVector<CCase>& cases) {
  int32_t accepted = 0;
  while (accepted < cases.Size() && cases[accepted].NumVariables() == numVariables_) ++accepted;

  // Growing a TVector discards its contents, so the old cases are copied over.
  const int32_t held = cases_.Size();
  TVector<CCase> all(held + accepted);
  for (int32_t i = 0; i < held; ++i) all[i] = cases_[i];
  for (int32_t i = 0; i < accepted; ++i) all[held + i] = cases[i];
  cases_ = std::move(all);

  if (accepted < cases.Size())
    throw CBasicException(L"The number of variables does not match the expected number.", E_FAIL);
}

int32_t CKMeansEngineLite::Run(int32_t k, int32_t startMethod, int32_t seed,
                               std::wstring& errorText) {
  return RunCatchingFailures([&] { return RunUnchecked(k, startMethod, seed); }, errorText);
}

int32_t CKMeansEngineLite::RunUnchecked(int32_t k, int32_t startMethod, int32_t seed) {
  generator_.Seed(static_cast<uint32_t>(
      EffectiveSeed(seed, clock_ != nullptr ? *clock_ : SystemClock())));
  if (cases_.Size() < k) return 1;
  if (k < 1)
    throw CBasicException(FormatText(L"The number of groups (%d) must be at least 1.", k), E_FAIL);

  TVector<CCase> centres(k);
  for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, numVariables_, 0.0);
  // Other start methods leave the k zero centres.
  const CUserStarts noUserStarts;
  switch (startMethod) {
    case 0: ApplyStartMethod(EStartMethod::kDistance, cases_, generator_, noUserStarts, centres); break;
    case 1: ApplyStartMethod(EStartMethod::kHierarchical, cases_, generator_, noUserStarts, centres); break;
    case 2: ApplyStartMethod(EStartMethod::kDensity, cases_, generator_, noUserStarts, centres); break;
    default: break;
  }
  const IterationOutcome outcome = RunIterations(cases_, centres, 0.0, kLitePasses, nullptr);
  result_.SetSolution(k, 0, outcome.means, DBL_MAX);
  return 0;
}

TVector<int32_t> CKMeansEngineLite::GetMemberships() const {
  if (result_.GetGroupCount() < 1) {
    TVector<int32_t> none(cases_.Size());
    for (int32_t i = 0; i < none.Size(); ++i) none[i] = -1;
    return none;
  }
  return result_.Memberships(cases_);
}

void CKMeansEngineLite::SetClock(const IClock* clock) { clock_ = clock; }
