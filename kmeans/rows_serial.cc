// The fast rows on the calling thread: one replication after the other on the
// case matrix, each pass split over the pool, or on one thread with large
// values several replications in lock step; the memberships of every
// replication measured once for the ranking, as soon as it ends.
#include <algorithm>
#include <exception>

#include "kmeans/matrix_starts.h"
#include "kmeans/rows_on_matrix.h"

namespace {

// On one thread the replications of a row run in lock step (RunInLockStep)
// this many at a time when the values take more than kLockStepBytes: they do
// not stay in cache from pass to pass, and a block of rows read once then
// serves every run in step. Each run in step costs its per-case state (a
// group and two float bounds per case) and its checkpoints of the group sums:
// about 12.6 MB a run at 1,000,000 cases and 8 groups. Eight (about 100 MB
// there) keep a one-thread job's peak memory where one run at a time left it;
// sixteen were about 5 % faster and took 100 MB more.
constexpr int32_t kLockStepRuns = 8;
constexpr int64_t kLockStepBytes = int64_t{16} << 20;

class CSerialRows : public CMatrixRows {
 public:
  using CMatrixRows::CMatrixRows;

  bool Solve(int32_t k) override {
    if (LockStepRuns() >= 2) return SolveInLockStep(k);
    const int32_t R = e_.Replications();
    const double D = e_.params.outlierDistance;
    const int32_t nvars = w_.matrix.NumVariables();
    TVector<CCase> centres(k);
    for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, nvars, 0.0);
    const CUserStarts user = e_.userStarts(k);
    std::vector<CPackedMemberships>& memberships = w_.memberships;
    if (static_cast<int32_t>(memberships.size()) < R) memberships.resize(static_cast<size_t>(R));
    for (int32_t r = 0; r < R; ++r) {
      const EStartMethod method = StartMethodFor(e_.params.startStrategy, r);
      ApplyStartMethodOnMatrix(method, w_.matrix, *e_.generator, user, centres);
      CIterationProgress passProgress{e_.progress, k, r + 1, &e_.counter, e_.total};
      const CIterationOutcome outcome = RunIterationsOnMatrix(
          w_.matrix, centres, D, e_.params.maxIterations, &passProgress, w_.scratch, &pool_);
      KeepReplication(e_, k, r, method, outcome, OutliersOn(D));
      if (outcome.cancelled) return false;
      e_.counter += e_.params.maxIterations - outcome.endPass;
      // Its memberships for the ranking, while the run's last pass is at hand.
      const CReplication& kept = e_.Row(k).replications[static_cast<size_t>(r)];
      const bool converged = outcome.endPass < e_.params.maxIterations;
      if (!(converged && MembershipsFromLastPass(w_.scratch, k, kept.GetThreshold(), memberships[r])))
        Memberships(kept, memberships[r]);
    }
    return true;
  }

  void Report(int32_t k, int64_t startSeconds) override {
    const int32_t R = e_.Replications();
    CKMeansRow& row = e_.Row(k);
    const std::vector<CPackedMemberships>& memberships = w_.memberships;
    if (R >= 2)
      Rank(k, startSeconds, Measure(k));
    else
      ChooseReplication(e_, k, 0);
    std::vector<int32_t> chosen;
    memberships[static_cast<size_t>(row.chosen)].Unpack(chosen);
    Align(k, chosen);
    SendGroupMeans(k);
  }

 private:
  // How many runs go in lock step: one (each run on its own) with several
  // threads or when the values stay in cache, unless set.
  int32_t LockStepRuns() const {
    const int64_t bytes = int64_t{w_.matrix.NumCases()} * w_.matrix.NumVariables() *
                          static_cast<int64_t>(sizeof(double));
    if (pool_.Threads() > 1) return 1;
    const int32_t runs = w_.lockStepRuns > 0 ? w_.lockStepRuns
                         : bytes <= kLockStepBytes ? 1
                                                   : kLockStepRuns;
    return std::min(runs, e_.Replications());
  }

  // Solve with the replications in lock step: each start drawn as a run
  // frees its place, in replication order as the generator has them; the
  // status lines, polls and table rows in replication order as the runs one
  // after the other give them. A cancel puts the generator where it stood
  // after that replication's start; a start that fails keeps the
  // replications before it and raises its failure.
  bool SolveInLockStep(int32_t k) {
    const int32_t R = e_.Replications();
    const double D = e_.params.outlierDistance;
    const int32_t maxPasses = e_.params.maxIterations;
    const CUserStarts user = e_.userStarts(k);
    std::vector<CPackedMemberships>& memberships = w_.memberships;
    if (static_cast<int32_t>(memberships.size()) < R) memberships.resize(static_cast<size_t>(R));
    std::vector<EStartMethod> methods(static_cast<size_t>(R));
    std::vector<CMTRandomGenerator> afterStart(static_cast<size_t>(R));
    std::vector<CIterationProgress> progress(static_cast<size_t>(R));
    std::vector<CWindowRunHost> hosts;
    hosts.reserve(static_cast<size_t>(R));
    for (int32_t r = 0; r < R; ++r) {
      progress[r] = CIterationProgress{e_.progress, k, r + 1, &e_.counter, e_.total};
      hosts.emplace_back(&progress[r]);
    }
    w_.lockStep.resize(static_cast<size_t>(LockStepRuns()));
    const int32_t cancelled = RunInLockStep(
        w_.matrix, k, D, maxPasses, w_.lockStep,
        [&](int32_t r, TVector<CCase>& centres) {
          if (r >= R) return false;
          methods[r] = StartMethodFor(e_.params.startStrategy, r);
          ApplyStartMethodOnMatrix(methods[r], w_.matrix, *e_.generator, user, centres);
          afterStart[r] = *e_.generator;
          return true;
        },
        [&](int32_t r) -> IRunHost* { return &hosts[r]; },
        [&](int32_t r, const CIterationOutcome& outcome, const CMatrixScratch& scratch) {
          // Its memberships for the ranking, while the run's last pass is at hand.
          const bool converged = outcome.endPass < maxPasses;
          if (!(converged && MembershipsFromLastPass(scratch, k, outcome.threshold, memberships[r])))
            MembershipsOnMatrix(w_.matrix, outcome.means, outcome.threshold, w_.scratch, nullptr,
                                memberships[r]);
        },
        [&](int32_t r, const CIterationOutcome& outcome) {
          KeepReplication(e_, k, r, methods[r], outcome, OutliersOn(D));
          if (!outcome.cancelled) e_.counter += maxPasses - outcome.endPass;
        });
    if (cancelled < 0) return true;
    *e_.generator = afterStart[cancelled];
    return false;
  }

  // The ranking's noise, each replication's smallest group and each pair's
  // agreement from the memberships of the row's replications.
  CRowMeasures Measure(int32_t k) {
    const int32_t R = e_.Replications();
    const std::vector<CPackedMemberships>& memberships = w_.memberships;
    jitters_.resize(static_cast<size_t>(R));
    for (int32_t r = 0; r < R; ++r) jitters_[r] = e_.generator->NextJitter();

    smallest_.resize(static_cast<size_t>(R));
    std::vector<int32_t> sizes(static_cast<size_t>(k));
    for (int32_t r = 0; r < R; ++r)
      smallest_[r] = PackedSmallestGroupSize(k, memberships[r], sizes.data());

    // The pairs j < l listed in pair order, cut into a few runs of
    // consecutive pairs, one cross-tabulation table each.
    const int32_t pairs = R * (R - 1) / 2;
    std::vector<int32_t> pairFirst(static_cast<size_t>(pairs)), pairSecond(static_cast<size_t>(pairs));
    for (int32_t j = 0, p = 0; j + 1 < R; ++j)
      for (int32_t l = j + 1; l < R; ++l, ++p) {
        pairFirst[p] = j;
        pairSecond[p] = l;
      }
    const int32_t tableSize = (k + 1) * (k + 1);
    const int32_t runs = std::min(pairs, 4 * pool_.Threads());
    agreements_.resize(static_cast<size_t>(pairs));
    w_.agreementTables.resize(static_cast<size_t>(runs) * tableSize);
    pool_.Run(runs, [&](int32_t run) {
      int32_t* table = w_.agreementTables.data() + static_cast<size_t>(run) * tableSize;
      const int32_t begin = static_cast<int32_t>(static_cast<int64_t>(pairs) * run / runs);
      const int32_t end = static_cast<int32_t>(static_cast<int64_t>(pairs) * (run + 1) / runs);
      for (int32_t p = begin; p < end; ++p)
        agreements_[p] =
            PackedAgreement(k, memberships[pairFirst[p]], memberships[pairSecond[p]], table);
    });
    return CRowMeasures{jitters_, smallest_, agreements_};
  }

  std::vector<double> jitters_;
  std::vector<int32_t> smallest_;
  std::vector<double> agreements_;
};

}  // namespace

std::unique_ptr<IKMeansRows> MakeSerialRows(CKMeansEstimation& estimation,
                                            CMatrixWorkspace& workspace, CThreadPool& pool) {
  return std::make_unique<CSerialRows>(estimation, workspace, pool);
}
