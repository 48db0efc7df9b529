#pragma once
// CHierarchicalEngineLite: the quiet hierarchical runner that the ensemble
// engine uses for its base solutions. The caller registers every (number of
// groups, linkage) pair it will ask for; each linkage is then answered by one
// agglomeration that records the cut at every requested number of groups on
// the way down. No progress window, no report, no cancel.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "hierarchical/lite_requests.h"
#include "model/case.h"

class CHierarchicalEngineLite {
 public:
  virtual ~CHierarchicalEngineLite();

  // Sets the number of values every later case must have.
  void SetNumVariables(int32_t n);
  // Appends a copy of each case in order. A case whose number of values differs
  // from the number of variables raises "The number of variables does not match
  // the expected number." (E_FAIL); the cases before it stay appended.
  void AddCases(const TVector<CCase>& cases);
  // Registers one request per number of groups, in order, unless the same
  // (number, linkage) pair is already registered. A linkage outside the four
  // methods, or a number of groups below 1, raises E_FAIL naming the value.
  void AddRequests(int32_t linkage, const TVector<int32_t>& numGroups);
  // Answers a registered request, running the pass for its linkage if needed.
  // Returns true when the memberships are ready (GetMemberships), false when
  // the cut cannot be formed from these cases (numGroups >= number of cases).
  // A pair never registered raises "The solution was not in the request
  // list." (E_FAIL); a failure of the pass is raised as it comes.
  bool GetSolution(int32_t numGroups, int32_t linkage);
  // A copy of the memberships last handed out by GetSolution.
  TVector<int32_t> GetMemberships() const;

  // With reference mode on, each pass scans the full N x N matrix for the
  // closest pair at every merge instead of keeping nearest neighbours on a
  // condensed matrix; both give the same memberships. Off by default.
  void SetReferenceMode(bool on) { referenceMode_ = on; }
  // The number of threads a pass may use: 1 (the default) the calling thread
  // only, 0 every core. Results do not depend on it. A negative n raises
  // E_FAIL naming it and keeps the setting.
  void SetThreadCount(int32_t n);

 private:
  // One agglomeration under linkage, filling every request of that linkage that
  // it passes. Raises on failure.
  void RunLinkage(int32_t linkage);

  std::vector<CCase> cases_;
  int32_t numVariables_ = 0;
  TVector<int32_t> current_;
  CHierLiteRequests requests_;
  bool referenceMode_ = false;
  int32_t threadCount_ = 1;
  COwnedThreadPool pool_;
};
