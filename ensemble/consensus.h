#pragma once
// Consensus clustering ("clustering on clusters"): for one number of groups k,
// every case is coded by indicator variables of its groups in the ensemble
// solutions, thirty lite k-means replications from mixed starts partition the
// cases, the one that agrees best with the other twenty-nine is kept, and the
// thirty replications become the ensemble of the next step, until the kept
// solution stops changing or ten steps have been made.
#include <cstdint>
#include <vector>

#include "ensemble/ensemble_progress.h"
#include "foundation/clock.h"
#include "foundation/random_generator.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "model/ensemble_case.h"
#include "model/replication.h"

class CThreadPool;

// One replication of a consensus step, as a host summarises it.
struct CConsensusReplication {
  int32_t start = 0;      // the lite runner's start method: 0 distance, 1 hierarchical, 2 density
  double score = 0.0;     // its average agreement with the other replications, as ranked
  double withinSS = 0.0;  // over the cases' own variables, to the means of its groups' members
  bool chosen = false;    // the one the step kept
};

class CConsensusClustering {
 public:
  // ensemble and numGroups: the composed ensemble (one record per case, each
  // with one group per solution); cases: the cases' own variables, in the same
  // order; randomSeed: the seed parameter as the host gave it, from which the
  // replication seeds are made; minGroups: the smallest number of groups
  // estimated; random: the engine's generator, which draws the score noise;
  // clock: for the runner when a replication seed comes out as 0. All are
  // referenced, not copied, and must outlive this object.
  CConsensusClustering(const TVector<CEnsembleCase>& ensemble,
                       const std::vector<int32_t>& numGroups, const CCaseMatrix& cases,
                       int32_t randomSeed, int32_t minGroups, CMTRandomGenerator& random,
                       const IClock& clock, CEnsembleProgress& progress);

  // true: every replication runs the lite k-means runner on dense indicator
  // cases, the computation as written. false (the default): the sparse
  // indicator runner, which gives the same bits.
  void SetReferenceMode(bool reference) { reference_ = reference; }

  // The pool that runs the replications of a step and their agreements side
  // by side (nullptr: all on the calling thread). Not owned. Every pool size
  // gives the same results, and the window is called on the calling thread
  // only.
  void SetThreadPool(CThreadPool* pool) { pool_ = pool; }

  // Derives the consensus for k groups: memberships (0-based, case order),
  // relabelled against previous when k > minGroups, and solution holding k and
  // the groups' means of the cases' own variables. Advances progress.counter by
  // one per replication. Answers false, with nothing written, when the host
  // cancelled. Raises the runner's message and code when a replication fails,
  // and "Could not find a solution with minimum membership." (E_FAIL) after
  // ten retried steps in which no replication filled every group.
  // REQUIRES: 1 <= k <= number of cases; previous holds the consensus for k - 1
  // when k > minGroups.
  bool Derive(int32_t k, const TVector<int32_t>* previous, TVector<int32_t>& memberships,
              CReplication& solution);

  // The reproducibility in the first clustering step of the last Derive that
  // got that far: its chosen replication's mean agreement with the other 29,
  // the figure the report shows.
  double FirstStepReproducibility() const { return firstStepReproducibility_; }
  // The replications of that first clustering step, in order.
  const std::vector<CConsensusReplication>& FirstStepReplications() const { return firstStep_; }

 private:
  struct CWorking;

  // The working state for one number of groups: the composed ensemble as
  // membership columns, no consensus yet, no retries.
  void Begin(CWorking& working) const;

  // The thirty replications of one step into working.replications, with a
  // status line and one progress unit each.
  void RunReplications(int32_t k, int32_t step, CWorking& working);
  void RunReference(int32_t k, CWorking& working, int32_t replication);
  void RunSparse(int32_t k, CWorking& working);
  // The replications' scores: the noise, then the agreements with the others.
  void ScoreReplications(int32_t k, CWorking& working);
  // The best-scoring replication that fills every group, or -1.
  int32_t ChooseReplication(int32_t k, const CWorking& working) const;
  // The retry message; raises after the tenth retry of this number of groups.
  void Retry(CWorking& working);
  void ReportChoice(int32_t k, int32_t step, int32_t chosen, const CWorking& working);
  // Keeps the first step's replications: their starts, scores, within-group
  // sums of squares and which one was chosen.
  void KeepFirstStep(int32_t k, int32_t chosen, const CWorking& working);
  // The chosen replication becomes the consensus and the thirty replications
  // the ensemble of the next step.
  void Advance(int32_t k, int32_t chosen, CWorking& working);
  void Finish(int32_t k, int32_t steps, const TVector<int32_t>* previous, CWorking& working,
              TVector<int32_t>& memberships, CReplication& solution);

  const TVector<CEnsembleCase>& ensemble_;
  const std::vector<int32_t>& numGroups_;
  const CCaseMatrix& cases_;
  int32_t randomSeed_;
  int32_t minGroups_;
  CMTRandomGenerator& random_;
  const IClock& clock_;
  CEnsembleProgress& progress_;
  double firstStepReproducibility_ = 0.0;
  std::vector<CConsensusReplication> firstStep_;
  bool reference_ = false;
  CThreadPool* pool_ = nullptr;
};

// current relabelled so that, row by row, group r of the (k-1)-group solution
// previous gives its label to the current group that shares most cases with
// it (the first such among those not yet labelled); the group left over takes
// label k - 1. REQUIRES: previous in 0..k-2 and current in 0..k-1, equal sizes.
TVector<int32_t> RelabelToMatch(const TVector<int32_t>& previous, int32_t k,
                                const TVector<int32_t>& current);
