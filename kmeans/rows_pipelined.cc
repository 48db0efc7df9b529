// The fast rows side by side: the replications of a row run on the pool, one
// per thread, and the rows after it are drawn and run ahead while the calling
// thread replays, ranks and reports the current one (replication_pipeline).
#include <exception>
#include <vector>

#include "kmeans/replication_pipeline.h"
#include "kmeans/rows_on_matrix.h"

namespace {

class CPipelinedRows : public CMatrixRows {
 public:
  CPipelinedRows(CKMeansEstimation& estimation, CMatrixWorkspace& workspace, CThreadPool& pool)
      : CMatrixRows(estimation, workspace, pool), pipeline_(Setup(), estimation.params.minGroups,
                                                            *estimation.generator) {}

  // The row's runs, every host call of theirs and their table rows sent from
  // here in the reference's order as the runs go on, the generator put where
  // the reference's stands. A run no worker has taken yet runs here, with the
  // window as its host. A cancel at a poll gives that replication's means as
  // they stood there and ends the row, every run in flight told to stop; a
  // start that failed raises its failure after the replications before it.
  bool Solve(int32_t k) override {
    CDrawnRow& drawn = pipeline_.Row(k);
    const double D = drawn.outlierDistance;
    const int32_t count = drawn.Count();
    // Where the reference's generator stands once the row's starts are drawn;
    // a failure of a run leaves it there.
    *e_.generator = count > 0 ? drawn.afterStart.back() : drawn.before;
    // Without a window nothing is told or polled: the calling thread helps
    // with the runs instead.
    if (!e_.progress->HasWindow()) drawn.batch.Wait();

    for (int32_t r = 0; r < count; ++r) {
      CReplicationRun& run = drawn.batch.runs[static_cast<size_t>(r)];
      CIterationProgress passProgress{e_.progress, k, r + 1, &e_.counter, e_.total};
      CWindowRunHost host(&passProgress);
      bool cancelled = false;
      if (drawn.batch.RunHere(r, host)) {
        cancelled = run.outcome.cancelled;
        if (cancelled) pipeline_.Abandon();
      } else {
        const int32_t cancelledAt = run.log->Replay(host);
        cancelled = cancelledAt >= 0;
        if (cancelled) {
          pipeline_.Abandon();
          run.outcome = OutcomeAtPoll(run, D, cancelledAt);
        } else {
          drawn.batch.WaitRun(r);
        }
      }
      const CIterationOutcome& outcome = run.outcome;
      KeepReplication(e_, k, r, drawn.methods[r], outcome, OutliersOn(D));
      if (cancelled) {
        // Nothing after this run happened: the generator as it stood after its
        // start, and the rows drawn ahead dropped.
        *e_.generator = drawn.afterStart[static_cast<size_t>(r)];
        return false;
      }
      e_.counter += e_.params.maxIterations - outcome.endPass;
    }
    drawn.batch.Wait();
    if (drawn.startFailure) std::rethrow_exception(drawn.startFailure);
    return true;
  }

  void Report(int32_t k, int64_t startSeconds) override {
    CDrawnRow& drawn = pipeline_.Row(k);
    if (e_.Replications() >= 2) {
      *e_.generator = drawn.after;
      Rank(k, startSeconds,
           CRowMeasures{drawn.jitters, drawn.batch.smallestGroup, drawn.batch.agreements});
    } else {
      ChooseReplication(e_, k, 0);
    }
    std::vector<int32_t> chosen;
    drawn.batch.memberships[static_cast<size_t>(e_.Row(k).chosen)].Unpack(chosen);
    Align(k, chosen);
    pipeline_.Release();
    SendGroupMeans(k);
  }

 private:
  // What run gives when its host cancels at the poll after pass: without
  // outliers, that pass again from the centres it started from, when the run
  // kept them (the means and counts of a pass depend on nothing else); else
  // the run again from its start to that poll.
  CIterationOutcome OutcomeAtPoll(CReplicationRun& run, double D, int32_t pass) {
    const int32_t maxPasses = e_.params.maxIterations;
    TVector<CCase> centres;
    if (!OutliersOn(D) && run.log->TakeStartOfPass(pass, centres)) {
      CIterationOutcome outcome =
          RunHostedIterationsOnMatrix(w_.matrix, centres, D, 1, nullptr, w_.scratch, &pool_);
      outcome.endPass = pass;
      outcome.passes = pass + 1 < maxPasses ? pass + 1 : maxPasses;
      outcome.cancelled = true;
      return outcome;
    }
    CPassLog stop(pass);
    centres = run.start;
    return RunHostedIterationsOnMatrix(w_.matrix, centres, D, maxPasses, &stop, w_.scratch, &pool_);
  }

  CPipelineSetup Setup() {
    CPipelineSetup setup;
    setup.data = &w_.matrix;
    setup.maxGroups = e_.params.maxGroups;
    setup.replications = e_.params.numReplications;
    setup.maxPasses = e_.params.maxIterations;
    setup.startStrategy = e_.params.startStrategy;
    setup.outlierDistance = e_.params.outlierDistance;
    setup.userStarts = e_.userStarts;
    setup.pool = &pool_;
    setup.shelf = &w_.shelf;
    return setup;
  }

  CReplicationPipeline pipeline_;
};

}  // namespace

std::unique_ptr<IKMeansRows> MakePipelinedRows(CKMeansEstimation& estimation,
                                               CMatrixWorkspace& workspace, CThreadPool& pool) {
  return std::make_unique<CPipelinedRows>(estimation, workspace, pool);
}
