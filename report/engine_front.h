#pragma once
// CEngineFront: what every engine's computation class offers a host the same
// way: the case store, fed through SetVariableLabels, AddCase and
// ReserveCases and read back through CaseStore, the clock and the thread
// setting, and the frame of Estimate.
// A host's window may call back into the engine while Estimate runs; every
// input that the estimation reads is refused then, before anything is
// stored, and so is a second estimation.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/failure_status.h"
#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "model/case_store.h"
#include "report/estimation_scope.h"
#include "report/status_window.h"

class CEngineFront {
 public:
  // Labels and cases, by the case store's rules (the first labels or case fix
  // the number of variables; a mismatch raises "The number of variables does
  // not match the expected number." (E_FAIL)). While Estimate runs they are
  // refused (E_FAIL): "Variable labels cannot be set while an estimation is
  // running.", "Cases cannot be added while an estimation is running.", since
  // the estimation reads the labels and the store's values in place.
  void SetVariableLabels(const std::vector<std::wstring>& labels) {
    RefuseDuringEstimation(estimating_, kLabelsWhileEstimating);
    store_.SetVariableLabels(labels);
  }
  void AddCase(int32_t caseNumber, const TVector<double>& values) {
    RefuseDuringEstimation(estimating_, kCasesWhileEstimating);
    store_.AddCase(caseNumber, values);
  }
  // Room for cases cases of valuesPerCase values before they are added;
  // refused like AddCase while Estimate runs.
  void ReserveCases(int32_t cases, int32_t valuesPerCase) {
    RefuseDuringEstimation(estimating_, kCasesWhileEstimating);
    store_.Reserve(cases, valuesPerCase);
  }
  const CCaseStore& CaseStore() const { return store_; }

  // The clock for seeds, report titles and elapsed times; nullptr selects the
  // system clock. Not owned: it must outlive the estimations that use it.
  void SetClock(const IClock* clock) { clock_ = clock; }
  // The number of threads an estimation may use: 0 (the default) every core,
  // 1 the calling thread only. Results do not depend on it. A negative n
  // raises E_FAIL naming it and keeps the setting.
  void SetThreadCount(int32_t n) {
    CheckThreadCount(n);
    threadCount_ = n;
  }
  int32_t ThreadCount() const { return threadCount_; }

 protected:
  CEngineFront() = default;
  ~CEngineFront() = default;

  // The frame of Estimate: called from the window of a running estimation it
  // answers RefuseNestedEstimation and touches nothing, that window included;
  // otherwise body(progress) runs (Progress wraps window) with the estimation
  // marked as running, its failures become its status and errorText
  // (RunCatchingFailures), and every end hides the window last.
  template <class Progress, class Body>
  int32_t RunEstimate(IStatusWindow* window, std::wstring& errorText, Body&& body) {
    if (estimating_) return RefuseNestedEstimation(errorText);
    const CEstimationScope estimating(estimating_);
    Progress progress(window);
    const int32_t status = RunCatchingFailures([&] { return body(progress); }, errorText);
    progress.Hide();
    return status;
  }

  // Whether Estimate is running, for the inputs each engine refuses meanwhile.
  bool Estimating() const { return estimating_; }

  // The clock that SetClock set, else the system clock.
  const IClock& Clock() const { return clock_ != nullptr ? *clock_ : SystemClock(); }

  CCaseStore store_;
  int32_t threadCount_ = 0;  // 0: every core

 private:
  const IClock* clock_ = nullptr;
  bool estimating_ = false;
};
