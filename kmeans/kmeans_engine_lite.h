#pragma once
// CKMeansEngineLite: one quiet k-means solution per call, for the ensemble
// engine. No replications, no outliers, no report, no progress window, no
// cancellation; at most 1000 passes per run.
#include <cstdint>
#include <string>

#include "foundation/clock.h"
#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "kmeans/matrix_pass.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "model/replication.h"

class CKMeansEngineLite {
 public:
  CKMeansEngineLite() = default;
  virtual ~CKMeansEngineLite();

  // The number of variables every added case must have.
  void SetNumVariables(int32_t n);
  // Removes every case.
  void ClearCases();
  // Appends copies of cases in order. A case whose number of variables differs
  // from SetNumVariables raises "The number of variables does not match the
  // expected number." (E_FAIL); the cases before it stay added.
  void AddCases(const TVector<CCase>& cases);

  // Seeds the generator with EffectiveSeed(seed), then clusters the cases into
  // k groups: start method 0 distance-based, 1 hierarchical-based, 2
  // density-based, any other value from k zero centres. Returns true when the
  // solution replaces the previous one, false when there are fewer cases
  // than k (nothing computed, previous solution kept). A k below 1 raises
  // E_FAIL naming it; a failure of the run is raised as it comes.
  bool Run(int32_t k, int32_t startMethod, int32_t seed);

  // The last successful solution's 0-based group of every case, in the order
  // added (nearest mean; no outliers). Before any successful run every entry
  // is -1.
  TVector<int32_t> GetMemberships() const;

  // The clock read for a seed of 0; nullptr selects the system clock. The
  // clock must outlive the runner.
  void SetClock(const IClock* clock);

  // The threads a run may use: 1 (the default) the calling thread only, 0
  // every core. Results do not depend on it. A negative n raises E_FAIL.
  void SetThreadCount(int32_t n);
  // Internal: true runs the straightforward reference computation instead of
  // the fast one (same memberships and draws; tests compare the two).
  void SetReferenceMode(bool reference) { referenceMode_ = reference; }

 private:
  const CCaseMatrix& Matrix() const;

  TVector<CCase> cases_;
  int32_t numVariables_ = 0;
  CMTRandomGenerator generator_;
  CReplication result_;
  const IClock* clock_ = nullptr;
  int32_t threadCount_ = 1;
  bool referenceMode_ = false;
  // The fast path's copy of the cases' values, rebuilt when the cases changed.
  // Working storage that GetMemberships also uses.
  mutable CCaseMatrix matrix_;
  mutable bool matrixCurrent_ = false;
  mutable CMatrixScratch scratch_;
  mutable COwnedThreadPool pool_;
};
