#pragma once
// CKMeansEngineImpl: the k-means engine's computation class. The host fills it
// with labels, cases, parameters and optional user starts, then Estimate runs
// every replication for every number of groups, ranks the replications by
// their agreement, keeps the best one per number of groups and streams the
// report to the progress window. The result accessors serve GetGroups.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "kmeans/kmeans_parameters.h"
#include "kmeans/kmeans_rows.h"
#include "model/case.h"
#include "model/case_membership.h"
#include "model/case_store.h"
#include "model/replication.h"
#include "model/results.h"
#include "model/solution_table.h"
#include "report/engine_front.h"
#include "report/progress.h"
#include "report/status_window.h"

class CKMeansEngineImpl : public CEngineFront {
 public:
  CKMeansEngineImpl();
  virtual ~CKMeansEngineImpl();

  // Labels and cases: CEngineFront's.

  // Stores the parameters (Estimate refuses the ones it cannot use), then
  // keeps the user group means by position, one entry per number of groups
  // from minGroups to maxGroups. When maxGroups - minGroups + 1 is negative
  // nothing is stored (values and entries stay as they were) and a
  // CBasicException (E_FAIL) naming both numbers is raised. While Estimate
  // runs nothing is stored: "Parameters cannot be set while an estimation is
  // running." (E_FAIL), since later numbers of groups are drawn and run ahead
  // from the parameters as they stood.
  void SetParameters(const CKMeansParameters& parameters);

  // Appends one user start case (1-based groups for the stored range of
  // numbers of groups). Raises E_FAIL before SetParameters, or when the
  // record's range differs from the stored minimum or maximum. While Estimate
  // runs this and AddUserGroupMeans are refused first: "User starts cannot be
  // added while an estimation is running." (E_FAIL), since runs ahead read
  // the user starts on other threads.
  void AddUserStartCase(const CCaseMembership& record);
  // Replaces the user means for numGroups groups (record j: group j's means).
  // Raises E_FAIL before SetParameters, for numGroups outside the stored
  // range, before the number of variables is known, or when a record holds a
  // number of values other than the number of variables, and for a value that
  // is NaN or infinite, naming the group and the variable.
  void AddUserGroupMeans(int32_t numGroups, const TVector<CCase>& groups);

  // Runs the whole analysis. Returns 0 when completed, 1 when the host
  // cancelled (solutions chosen before the cancel stay), or a negative error
  // code with errorText set. Never raises. window may be null: then no report
  // text is built and nothing is polled. A minimum number of groups below 1,
  // fewer than one replication, a maximum number of iterations below 1 or a
  // start strategy outside 0..6 fail (E_FAIL) before anything is sent. A
  // minimum above the maximum estimates nothing and succeeds. Called from the
  // window while an estimation runs, it returns E_FAIL with "An estimation
  // cannot be started while an estimation is running." and touches nothing,
  // that window included.
  int32_t Estimate(IStatusWindow* window, std::wstring& errorText);

  // The smallest and largest number of groups with a chosen solution, or
  // 2147483647 and -2147483648 when there is none.
  void GetEstimatedRange(int32_t& min, int32_t& max) const;
  // The same pair as the range a host answers after a completed estimation.
  CSolutionRange EstimatedRange() const;

  // Internal: true runs the straightforward reference computation instead of
  // the fast one (same report, results and draws; tests compare the two).
  void SetReferenceMode(bool reference) { referenceMode_ = reference; }
  // Internal: the replications run in lock step on one thread (the same
  // results; tests set it on small data): 0 chooses by the size of the
  // values (the default), 1 runs them one after the other, more that many at
  // once whatever the size.
  void SetLockStepRuns(int32_t runs) { workspace_.lockStepRuns = runs; }

  // Results of the last estimation, for GetGroups.
  bool HoldsSolution(int32_t k) const;
  // REQUIRES: HoldsSolution(k).
  TVector<CCase> SolutionMeans(int32_t k) const;
  // Over the first NumCasesAtEstimation() cases. REQUIRES: HoldsSolution(k).
  TVector<int32_t> SolutionMemberships(int32_t k) const;

  // How the last estimation ranked its replications, for hosts that summarise
  // a run. The seed it drew from (the clock's when the parameter was 0), or 0
  // before any estimation.
  int32_t SeedUsed() const { return seedUsed_; }
  // The number of replications of the last estimation.
  int32_t NumReplications() const { return rankedReplications_; }
  // The 0-based replication kept for k groups. REQUIRES: HoldsSolution(k).
  int32_t ChosenReplication(int32_t k) const;
  // Each replication's average agreement with the others, with the ranking
  // noise, exactly as ranked and reported; empty with a single replication,
  // where nothing is ranked. REQUIRES: HoldsSolution(k).
  std::vector<double> ReplicationScores(int32_t k) const;
  // Each replication's average agreement with the others by the same rule
  // (ScoreByAgreement) without the ranking's tie-break jitter: the figure a
  // host shows, 1 for a replication that every other one reproduced. Empty
  // with a single replication. REQUIRES: HoldsSolution(k).
  std::vector<double> ReplicationAgreements(int32_t k) const;
  // The agreement of replications a and b for k groups, as ranked.
  // REQUIRES: HoldsSolution(k), NumReplications() > 1, a != b, both in
  // 0..NumReplications() - 1.
  double PairwiseAgreement(int32_t k, int32_t a, int32_t b) const;

  // What each replication for k groups did, in replication order: its start,
  // its reported passes, and whether it stopped at the maximum number of
  // iterations without converging. REQUIRES: HoldsSolution(k).
  std::vector<CReplicationRunFigures> ReplicationRuns(int32_t k) const;
  // Replication r for k groups as it ended, before any relabelling (the kept
  // one's groups may be numbered otherwise in SolutionMeans). REQUIRES:
  // HoldsSolution(k), r in 0..NumReplications() - 1.
  const CReplication& ReplicationSolution(int32_t k, int32_t r) const;

  // The memberships of solution over the cases at estimation, as the engine
  // measures a replication's (nearest mean, -1 beyond its threshold).
  TVector<int32_t> MembershipsOf(const CReplication& solution);

  // The stored parameters and user starts, as they stand.
  const CKMeansParameters& Parameters() const { return params_; }
  int32_t MinGroups() const { return params_.minGroups; }
  int32_t MaxGroups() const { return params_.maxGroups; }
  int32_t NumUserStartCases() const { return static_cast<int32_t>(userStartCases_.size()); }
  int32_t NumUserGroupMeansEntries() const { return userGroupMeansCount_; }

 private:
  int32_t EstimateUnchecked(CProgress& progress);
  // Raises E_FAIL naming the first parameter that an estimation cannot use.
  void CheckParameters() const;
  std::wstring Header(int32_t effectiveSeed) const;
  // The way this estimation computes its rows: the reference, or the fast
  // path serially or side by side on the pool.
  std::unique_ptr<IKMeansRows> ChooseRows(CKMeansEstimation& estimation);
  // Whether the replications run side by side on the pool, the rows drawn
  // ahead (else each pass is split over the pool).
  bool RunsSideBySide(int32_t ncases) const;
  CThreadPool* Pool();

  CKMeansParameters params_;
  std::vector<CCaseMembership> userStartCases_;
  // The user group means by position k - params_.minGroups, for positions
  // below userGroupMeansCount_; positions never given hold no entry.
  std::map<int32_t, TVector<CCase>> userGroupMeans_;
  int32_t userGroupMeansCount_ = 0;

  CMTRandomGenerator generator_;
  bool referenceMode_ = false;
  COwnedThreadPool pool_;
  CMatrixWorkspace workspace_;

  // Results: one record per number of groups of the last estimation, and the
  // chosen solution of each (aligned with the previous one) held in
  // solutions_ from the moment it is chosen.
  std::vector<CKMeansRow> rows_;
  CSolutionTable solutions_;
  int32_t seedUsed_ = 0;
  int32_t rankedReplications_ = 0;
};
