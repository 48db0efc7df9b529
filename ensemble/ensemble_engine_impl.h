#pragma once
// CEnsembleEngineImpl: the ensemble engine's computation class. It holds the
// cases, the parameters, the base runs or the host's custom ensemble, builds
// an ensemble of base solutions, derives a consensus solution for every number
// of groups by clustering the cases on their ensemble memberships, and keeps
// the ensemble and the consensus solutions for the host to read back.
//
// Group indices are 0-based in everything stored and returned; only the custom
// ensemble memberships that the host hands in are 1-based.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ensemble/consensus.h"
#include "ensemble/ensemble_parameters.h"
#include "ensemble/ensemble_run.h"
#include "foundation/clock.h"
#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "model/case_store.h"
#include "model/ensemble_case.h"
#include "model/replication.h"
#include "model/results.h"
#include "model/solution_table.h"
#include "report/engine_front.h"
#include "report/status_window.h"

class CEnsembleProgress;

class CEnsembleEngineImpl : public CEngineFront {
 public:
  CEnsembleEngineImpl();
  CEnsembleEngineImpl(const CEnsembleEngineImpl&) = delete;
  CEnsembleEngineImpl& operator=(const CEnsembleEngineImpl&) = delete;
  virtual ~CEnsembleEngineImpl();

  // Called from the window while Estimate runs, the operations below that
  // change what the estimation reads (labels, cases, parameters, base runs,
  // the custom ensemble) are refused with E_FAIL and store nothing: "Variable
  // labels cannot be set while an estimation is running.", "Cases cannot
  // be added while an estimation is running.", "Parameters cannot be set
  // while an estimation is running.", "Ensemble runs cannot be added while an
  // estimation is running.", "The custom ensemble cannot be changed while an
  // estimation is running.".

  // Labels and cases: CEngineFront's.

  // Stores the parameters as given, replacing earlier ones; nothing is
  // checked here (Estimate refuses a minimum below 1). While Estimate runs
  // nothing is stored: "Parameters cannot be set while an estimation is
  // running." (E_FAIL).
  void SetParameters(const CEnsembleParameters& parameters);

  // Append a base run to the run list. Stored unchecked; Estimate refuses a
  // run of fewer than 1 group and a k-means start other than distance- (0),
  // hierarchical- (1) or density-based (2).
  void AddKMeansRun(int32_t numGroups, int32_t startStrategy);
  void AddHierarchicalRun(int32_t numGroups, int32_t linkage);

  // Replaces the list of numbers of groups of the custom ensemble, one entry
  // per host-supplied solution. Custom cases added before are kept.
  void SetCustomEnsembleInfo(const TVector<int32_t>& groupSolutions);
  // Appends one case of the custom ensemble: its 1-based group in every
  // solution, checked against the list of numbers of groups current now and
  // stored 0-based. An id outside 1..groups raises "While creating the custom
  // ensemble, case %d contains an invalid group id of '%d' for solution %d
  // (%d groups)."; more ids than solutions raise an error naming both counts.
  // Both are E_FAIL and store nothing. Custom cases stand for the cases by
  // position; their case numbers are kept but never compared.
  void AddCustomEnsembleCase(int32_t caseNumber, const TVector<int32_t>& memberships);

  // The ensemble of the last estimation that composed one:
  //   numSolutions     S, the number of ensemble solutions;
  //   solutionGroups   S entries, the number of groups of each solution;
  //   caseNumbers      N entries, the case numbers of the cases it covers
  //                    (the first N cases added), in case order;
  //   caseMemberships  N * S entries, case-major: the S 0-based groups of the
  //                    first case in solution order, then the second case, ...
  // Before any estimation S and N are 0 and the vectors are empty.
  void GetEnsembleInfo(int32_t& numSolutions, TVector<int32_t>& solutionGroups,
                       TVector<int32_t>& caseNumbers, TVector<int32_t>& caseMemberships) const;

  // Runs the whole analysis, reporting to window when it is not null. Answers
  // 0 when it ran to the end, 1 when the host cancelled (solutions finished
  // before stay), or a negative code with errorText set. A minimum below 1,
  // and (without a custom ensemble) a base run for fewer than 1 group, with a
  // start other than the distance, hierarchical or density one or with a
  // linkage outside the linkage table, fail (E_FAIL, naming the run and the
  // value) before anything is sent. Called from the
  // window while an estimation runs, it returns E_FAIL with "An estimation
  // cannot be started while an estimation is running." and touches nothing.
  int32_t Estimate(IStatusWindow* window, std::wstring& errorText);

  // true: the consensus runs the lite k-means runner on dense indicator cases,
  // the computation as written, kept as the reference, and the base runs use
  // the lite runners' straightforward computations; false (the default): the
  // sparse indicator runner and the runners' fast paths, which give the same
  // bits faster.
  void SetReferenceMode(bool reference) { referenceMode_ = reference; }

  // The consensus solutions of the last estimation.
  bool HoldsSolution(int32_t k) const;
  TVector<CCase> SolutionMeans(int32_t k) const;
  TVector<int32_t> SolutionMemberships(int32_t k) const;
  // The reproducibility in the first clustering step for k, as the report
  // shows it. REQUIRES: HoldsSolution(k).
  double ConsensusReproducibility(int32_t k) const;
  // The replications of that first clustering step for k, in order.
  // REQUIRES: HoldsSolution(k).
  const std::vector<CConsensusReplication>& ConsensusReplications(int32_t k) const;

  int32_t MinGroups() const { return params_.minGroups; }
  int32_t MaxGroups() const { return params_.maxGroups; }
  // The range a host answers after a completed estimation: the minimum and
  // maximum number of groups that estimation was asked for.
  CSolutionRange EstimatedRange() const { return estimatedRange_; }
  // The seed of the last estimation as its report shows it (the clock's when
  // the parameter was 0), or 0 before any estimation.
  int32_t SeedUsed() const { return seedUsed_; }
  const std::vector<CEnsembleRun>& Runs() const { return runs_; }

 private:
  void CheckEstimationInputs() const;
  void RunEstimation(CEnsembleProgress& progress);
  std::wstring HeaderText(int32_t reportSeed) const;

  CEnsembleParameters params_;
  int32_t seedUsed_ = 0;

  // Inputs.
  std::vector<CEnsembleRun> runs_;
  std::vector<int32_t> customGroups_;
  std::vector<CEnsembleCase> customCases_;
  std::wstring customSourceName_;  // shown in the header; nothing sets it

  CMTRandomGenerator random_;
  // Sized by threadCount_ when an estimation starts; kept while it fits.
  COwnedThreadPool pool_;
  bool referenceMode_ = false;

  // The stored ensemble: one record per case it covers, in case order.
  TVector<CEnsembleCase> ensemble_;
  std::vector<int32_t> ensembleGroups_;

  // Consensus solutions, one row per number of groups from the minimum up to
  // the last that the cases allow; beside each held solution its memberships
  // (the consensus's own, not the nearest-mean ones) and its first-step
  // reproducibility, at the same row.
  CSolutionTable solutions_;
  std::vector<TVector<int32_t>> consensusMemberships_;
  std::vector<double> consensusReproducibility_;
  std::vector<std::vector<CConsensusReplication>> consensusReplications_;
  CSolutionRange estimatedRange_;
  // The row of k in solutions_ and the vectors beside it. REQUIRES: a row for k.
  size_t Row(int32_t k) const { return static_cast<size_t>(k - solutions_.First()); }
};
