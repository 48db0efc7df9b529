/*
 * Clusters the stored cases once per Run and later classifies them against the means that run
 * kept. AddCases and ClearCases only mark the flat matrix stale; Matrix rebuilds it when a run or
 * a membership query next asks for it. Both paths of Run draw from the same freshly seeded
 * generator and finish by replacing the one stored solution.
 */
#include "kmeans/kmeans_engine_lite.h"

#include <cfloat>

#include "foundation/basic_exception.h"
#include "foundation/failure_status.h"
#include "kmeans/iteration.h"
#include "kmeans/matrix_starts.h"
#include "kmeans/starting_points.h"

namespace {
constexpr int32_t kLitePasses = 1000;
}  // namespace

CKMeansEngineLite::~CKMeansEngineLite() = default;

void CKMeansEngineLite::SetNumVariables(int32_t n) { numVariables_ = n; }

void CKMeansEngineLite::ClearCases() {
  cases_.Resize(0);
  matrixCurrent_ = false;
}

void CKMeansEngineLite::AddCases(const TVector<CCase>& cases) {
  // Counts the leading cases that fit: with five cases and a mismatch in the third, accepted is 2
  // and the last two are not looked at.
  int32_t accepted = 0;
  while (accepted < cases.Size() && cases[accepted].NumVariables() == numVariables_) ++accepted;

  // Growing a TVector discards its contents, so the old cases are copied over.
  const int32_t held = cases_.Size();
  TVector<CCase> all(held + accepted);
  for (int32_t i = 0; i < held; ++i) all[i] = cases_[i];
  for (int32_t i = 0; i < accepted; ++i) all[held + i] = cases[i];
  cases_ = std::move(all);
  matrixCurrent_ = false;

  // Raised last, so the accepted cases are stored and the matrix is marked stale before the caller
  // sees the failure.
  if (accepted < cases.Size())
    throw CBasicException(L"The number of variables does not match the expected number.", E_FAIL);
}

bool CKMeansEngineLite::Run(int32_t k, int32_t startMethod, int32_t seed) {
  // Seeding comes before the size check, so even a call that returns false restarts the
  // generator's sequence.
  generator_.Seed(static_cast<uint32_t>(
      EffectiveSeed(seed, clock_ != nullptr ? *clock_ : SystemClock())));
  if (cases_.Size() < k) return false;
  if (k < 1)
    throw CBasicException(FormatText(L"The number of groups (%d) must be at least 1.", k), E_FAIL);

  TVector<CCase> centres(k);
  for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, numVariables_, 0.0);
  // Other start methods leave the k zero centres.
  EStartMethod method = EStartMethod::kNone;
  switch (startMethod) {
    case 0: method = EStartMethod::kDistance; break;
    case 1: method = EStartMethod::kHierarchical; break;
    case 2: method = EStartMethod::kDensity; break;
    default: break;
  }
  const CUserStarts noUserStarts;
  if (referenceMode_) {
    ApplyStartMethod(method, Matrix(), generator_, noUserStarts, centres);
    const CIterationOutcome outcome = RunIterations(Matrix(), centres, 0.0, kLitePasses, nullptr);
    result_.SetSolution(k, 0, outcome.means, DBL_MAX);
    return true;
  }
  const CCaseMatrix& data = Matrix();
  ApplyStartMethodOnMatrix(method, data, generator_, noUserStarts, centres);
  const CIterationOutcome outcome = RunIterationsOnMatrix(
      data, centres, 0.0, kLitePasses, nullptr, scratch_, &pool_.For(threadCount_));
  // Reached only when the passes end without an exception, so a failed run leaves the earlier
  // solution in place.
  result_.SetSolution(k, 0, outcome.means, DBL_MAX);
  return true;
}

const CCaseMatrix& CKMeansEngineLite::Matrix() const {
  if (!matrixCurrent_) {
    matrix_.Assign(cases_, cases_.Size(), numVariables_);
    matrixCurrent_ = true;
  }
  return matrix_;
}

void CKMeansEngineLite::SetThreadCount(int32_t n) {
  CheckThreadCount(n);
  threadCount_ = n;
}

// Classifies the cases held now, so those added since the last run are also matched to its means.
TVector<int32_t> CKMeansEngineLite::GetMemberships() const {
  if (result_.GetGroupCount() < 1) {
    TVector<int32_t> none(cases_.Size(), -1);
    return none;
  }
  if (referenceMode_) return result_.Memberships(Matrix());
  TVector<int32_t> memberships(cases_.Size());
  MembershipsOnMatrix(Matrix(), result_.Means(), result_.GetThreshold(), scratch_,
                      &pool_.For(threadCount_), memberships.Data());
  return memberships;
}

void CKMeansEngineLite::SetClock(const IClock* clock) { clock_ = clock; }
