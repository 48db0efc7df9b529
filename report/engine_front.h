#pragma once
// CEngineFront: what every engine's computation class offers a host the same
// way: the case store, fed through SetVariableLabels, AddCase and
// ReserveCases and read back through CaseStore, and the frame of Estimate.
// A host's window may call back into the engine while Estimate runs; every
// input that the estimation reads is refused then, before anything is
// stored, and so is a second estimation.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/failure_status.h"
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

  CCaseStore store_;

 private:
  bool estimating_ = false;
};
