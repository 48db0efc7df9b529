#pragma once
// The rows of a k-means estimation, one per number of groups: the
// replications run, then ranked, chosen, aligned with the previous number of
// groups and reported. Three ways compute them with the same bits (report
// text, results, generator draws), chosen once per estimation:
//   rows_reference  the straightforward computation over the cases as records;
//   rows_serial     the fast path on the case matrix, one replication after
//                   the other on the calling thread, each pass split over the
//                   pool;
//   rows_pipelined  the fast path with the replications side by side on the
//                   pool and the next rows drawn and run ahead.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/matrix.h"
#include "foundation/random_generator.h"
#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "kmeans/iteration.h"
#include "kmeans/kmeans_parameters.h"
#include "kmeans/matrix_pass.h"
#include "kmeans/replication_batch.h"
#include "kmeans/start_strategy.h"
#include "kmeans/starting_points.h"
#include "model/case_matrix.h"
#include "model/case_store.h"
#include "model/replication.h"
#include "model/solution_table.h"
#include "report/progress.h"

// One replication's run as a host summarises it.
struct CReplicationRunFigures {
  EStartMethod method = EStartMethod::kNone;
  int32_t passes = 0;   // as the replication table reports them
  bool capped = false;  // stopped at the maximum number of iterations, not converged
};

// What an estimation keeps of one number of groups.
struct CKMeansRow {
  std::vector<CReplication> replications;  // replication r at r, as its run ended
  std::vector<CReplicationRunFigures> runs;  // each replication run, in order
  int32_t chosen = -1;                     // the chosen replication, or -1
  std::vector<double> scores;              // as ranked (with their noise); empty if unranked
  std::vector<double> agreements;          // R x R, row-major, as ranked
  // The chosen solution's memberships, aligned; kept by the fast paths only.
  std::vector<int32_t> memberships;
};

// The state one estimation's rows share. The parameters are the estimation's
// own copy: its outlier distance becomes 0 from the row of as many groups as
// cases on.
struct CKMeansEstimation {
  CKMeansParameters params;
  const CCaseStore* store = nullptr;
  const IClock* clock = nullptr;
  CProgress* progress = nullptr;  // the host's window, null-safe
  CMTRandomGenerator* generator = nullptr;  // the engine's, in the reference's order
  CSolutionTable* solutions = nullptr;      // the chosen solutions, held once chosen
  std::vector<CKMeansRow>* rows = nullptr;  // row k - params.minGroups for k groups
  std::function<CUserStarts(int32_t k)> userStarts;
  int64_t counter = 0;  // one unit per pass polled, or skipped
  double total = 1.0;   // the counter's end value

  double Fraction() const { return static_cast<double>(counter) / total; }
  int32_t Replications() const { return params.numReplications; }
  CKMeansRow& Row(int32_t k) { return (*rows)[static_cast<size_t>(k - params.minGroups)]; }
};

// The fast paths' storage, kept by the engine from one estimation to the next
// so that passes and rankings do not allocate.
struct CMatrixWorkspace {
  CCaseMatrix matrix;   // the estimation's cases
  CMatrixScratch scratch;  // the calling thread's
  CScratchShelf shelf;     // the runs' on the pool
  std::vector<CMatrixScratch> lockStep;  // the runs' in lock step on the calling thread
  int32_t lockStepRuns = 0;  // how many: 0 chosen by the size of the values
  std::vector<CPackedMemberships> memberships;  // per replication of the current row
  std::vector<int32_t> agreementTables;           // the ranking's cross-tabulations

  // Frees the runs' per-case state (a group and two bounds per case for each
  // run in flight: about 12 MB a run at 1,000,000 cases), which the next
  // estimation makes again. REQUIRES: no run on the calling thread; runs on
  // the pool keep the scratches they hold.
  void ReleaseRuns() {
    std::vector<CMatrixScratch>().swap(lockStep);
    shelf.ReleaseFree();
  }
};

// One way of computing the rows. REQUIRES: every call for a k that the
// estimation solves (at most the maximum and the number of cases), in order.
class IKMeansRows {
 public:
  virtual ~IKMeansRows() = default;
  // Runs the replications of k groups, with their status lines, polls and
  // table rows; false when the host cancelled in one of them (that run's
  // means as they stood at the poll are kept).
  virtual bool Solve(int32_t k) = 0;
  // Ranks and chooses a replication of k groups, aligns it with the solution
  // for k - 1, and sends the pairwise section and the group means section.
  virtual void Report(int32_t k, int64_t startSeconds) = 0;
  // The chosen k-group solution's memberships over the estimation's cases.
  // REQUIRES: the solution table holds k.
  virtual void ChosenMemberships(int32_t k, TVector<int32_t>& out) const = 0;
};

std::unique_ptr<IKMeansRows> MakeReferenceRows(CKMeansEstimation& estimation);
std::unique_ptr<IKMeansRows> MakeSerialRows(CKMeansEstimation& estimation,
                                            CMatrixWorkspace& workspace, CThreadPool& pool);
// Draws ahead from a copy of the engine's generator as it stands.
std::unique_ptr<IKMeansRows> MakePipelinedRows(CKMeansEstimation& estimation,
                                               CMatrixWorkspace& workspace, CThreadPool& pool);

// The pieces the three share.

// "\n\nSolution for k Groups" and the replication table's heading.
std::wstring SolutionHeader(int32_t k, bool severalReplications, bool outliersOn);
// The replication table's row for replication r (0-based).
std::wstring ReplicationRow(int32_t r, bool severalReplications, EStartMethod method,
                            const CIterationOutcome& outcome, bool outliersOn);
// Keeps replication r's solution for k groups and its run's figures, after
// the ones before it, and with a window sends its row of the replication
// table (outliersOn: the row's outlier distance is in force).
void KeepReplication(CKMeansEstimation& estimation, int32_t k, int32_t r, EStartMethod method,
                     const CIterationOutcome& outcome, bool outliersOn);
// Makes replication best of k groups the chosen one and holds a copy of it in
// the solution table.
void ChooseReplication(CKMeansEstimation& estimation, int32_t k, int32_t best);
// Ranks the replications of k groups from their scores (ScoreByAgreement's),
// pairwise agreements and qualifying flags (the minimum group size reached),
// chooses the best, keeps the figures and, with a window, sends the pairwise
// section.
void RankAndChoose(CKMeansEstimation& estimation, int32_t k, const std::vector<double>& scores,
                   const TMatrix<double>& pairwise, const std::vector<bool>& qualifies,
                   int64_t startSeconds);
