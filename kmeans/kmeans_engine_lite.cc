#include "kmeans/kmeans_engine_lite.h"

CKMeansEngineLite::~CKMeansEngineLite() = default;

void CKMeansEngineLite::SetNumVariables(int32_t n) { numVariables_ = n; }

void CKMeansEngineLite::ClearCases() { cases_.Resize(0); }

void CKMeansEngineLite::AddCases(const TVector<CCase>&) {}

int32_t CKMeansEngineLite::Run(int32_t, int32_t, int32_t, std::wstring&) { return 1; }

int32_t CKMeansEngineLite::RunUnchecked(int32_t, int32_t, int32_t) { return 1; }

TVector<int32_t> CKMeansEngineLite::GetMemberships() const { return TVector<int32_t>(); }

void CKMeansEngineLite::SetClock(const IClock* clock) { clock_ = clock; }
