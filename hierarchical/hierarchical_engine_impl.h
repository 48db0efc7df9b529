#pragma once
// CHierarchicalEngineImpl: the computation object of the hierarchical engine.
// It holds the parameters, the variable labels and cases (through a
// CCaseStore) and the solutions of the last estimation, one per number of
// groups, each stored as its group means; memberships are derived from those
// means by nearest-mean assignment over the cases of that estimation.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/matrix.h"
#include "foundation/thread_pool.h"
#include "hierarchical/hierarchical_parameters.h"
#include "hierarchical/linkage_method.h"
#include "hierarchical/merge_sequence.h"
#include "model/case_store.h"
#include "model/results.h"
#include "model/solution_table.h"
#include "report/estimation_scope.h"
#include "report/engine_front.h"
#include "report/progress.h"
#include "report/status_window.h"

class CHierarchicalEngineImpl : public CEngineFront {
 public:
  CHierarchicalEngineImpl() = default;
  virtual ~CHierarchicalEngineImpl();

  // Stores the parameters unchanged; nothing is validated here (an unusable
  // minimum or linkage fails in Estimate). The host converts its booleans (-1
  // true, anything else false) before calling.
  //
  // While Estimate runs (a host calling back from its window) this and every
  // other input below is refused before anything is stored, since the
  // estimation reads them until it ends: "Parameters cannot be set while an
  // estimation is running.", "Variable labels cannot be set while an
  // estimation is running.", "Cases cannot be added while an estimation is
  // running." (E_FAIL).
  void SetParameters(const CHierarchicalParameters& parameters);
  // Labels and cases: CEngineFront's.

  // Computes and stores one solution for every number of groups from the
  // minimum to the maximum, reporting to window when it is not null. Returns 0
  // when every number of groups was handled, 1 when the user cancelled (the
  // solutions stored before the cancel stay), or a negative code with
  // errorText set. A minimum below 1 or a linkage outside the three methods
  // fails at once with E_FAIL and a message naming the value. Called from the
  // window while an estimation runs, it returns E_FAIL with "An estimation
  // cannot be started while an estimation is running." and touches nothing.
  int32_t Estimate(IStatusWindow* window, std::wstring& errorText);
  // With reference mode on, Estimate and MergeSequence use the straightforward
  // agglomeration (the full matrix scanned at every merge, one run per number
  // of groups) instead of the single nearest-neighbour run; both give the same
  // bits. Off by default.
  void SetReferenceMode(bool on) { referenceMode_ = on; }
  // The longest time, in seconds, that the agglomeration of an estimation with
  // a window runs between two cancel polls (0.1 by default; 0 polls at every
  // step). A cancel there ends the estimation as the poll after a solution
  // does, but without storing the solution in progress. Reference mode makes
  // no such polls.
  void SetCancelPollInterval(double seconds) { pollInterval_ = seconds; }

  int32_t MinGroups() const { return params_.minGroups; }
  int32_t MaxGroups() const { return params_.maxGroups; }
  int32_t Linkage() const { return params_.linkage; }

  // Results of the last estimation. HoldsSolution answers whether it stored a
  // solution for k groups; the others REQUIRE HoldsSolution(k).
  bool HoldsSolution(int32_t k) const;
  // The k group means, numbered in the order of each group's earliest case.
  TVector<CCase> SolutionMeans(int32_t k) const;
  // The nearest group of each of the first NumCasesAtEstimation() cases.
  TVector<int32_t> SolutionMemberships(int32_t k) const;
  // The plain cut of the agglomeration at k clusters, the clusters as merged
  // before the nearest-mean assignment: the 0-based cluster of each of the
  // first NumCasesAtEstimation() cases, numbered as the group means are (in
  // the order of each cluster's earliest case). Raises as MergeSequence.
  TVector<int32_t> SolutionTreeMemberships(int32_t k) const;
  // The range a host answers after a completed estimation: the minimum and
  // maximum number of groups that estimation was asked for.
  CSolutionRange EstimatedRange() const { return estimatedRange_; }

  // The N - 1 merges of the last estimation's N cases under its linkage, down
  // to one cluster, as linkage-matrix steps (see CMergeStep): the first N - g
  // of them form the clusters of its g-group agglomeration, before the
  // nearest-mean assignment of the cases. An estimation that took its cases
  // has a sequence even when it was cancelled or failed later, or stored no
  // solution. Empty for N of 0 or 1. Raises E_FAIL when no estimation has
  // taken cases since the object was made or the last one was refused, and
  // with the agglomeration's message when no finite distance is left between
  // the clusters before one remains.
  std::vector<CMergeStep> MergeSequence() const;

 private:
  // The body of Estimate; raises on failure.
  int32_t RunEstimation(CProgress& progress);
  // record.Memberships(values), the cases shared out among the engine's
  // threads (each case is assigned alone, so the split changes no bit).
  TVector<int32_t> SharedMemberships(const CReplication& record, const CCaseMatrix& values) const;

  CHierarchicalParameters params_;
  // One row per number of groups of the last estimation's range.
  CSolutionTable solutions_;
  CSolutionRange estimatedRange_;
  // Whether the last estimation took its cases, and the linkage it used.
  bool estimated_ = false;
  int32_t estimatedLinkage_ = orvane::LM_SINGLE;
  // The merges the last estimation's single run made, when it made one, and
  // the clusters it was left with when no finite distance remained (0 when it
  // reached one cluster).
  bool mergesRecorded_ = false;
  std::vector<CMergeStep> merges_;
  int32_t mergesStuckAt_ = 0;
  bool referenceMode_ = false;
  double pollInterval_ = 0.1;
  mutable COwnedThreadPool pool_;
};
