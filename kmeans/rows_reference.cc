// The reference rows: every replication run straight over the flat case
// matrix, memberships, agreements and group sizes derived from the stored
// solutions by their own rules.
#include "kmeans/kmeans_rows.h"
#include "kmeans/label_alignment.h"
#include "kmeans/replication_ranking.h"
#include "report/group_means_report.h"

namespace {

// Solve(k) comes before Report(k), which ranks or chooses among the replications Solve stored.
// Rows are meant to run in ascending k, because relabelling row k reads the solution chosen for k
// - 1.
class CReferenceRows : public IKMeansRows {
 public:
  explicit CReferenceRows(CKMeansEstimation& estimation)
      : e_(estimation) {
    values_.Assign(*estimation.store);
  }

  // Returns false on a cancel, but only after KeepReplication has stored the cancelled outcome;
  // the remaining replications are not started.
  bool Solve(int32_t k) override {
    const int32_t R = e_.Replications();
    const double D = e_.params.outlierDistance;
    const int32_t nvars = e_.store->NumVariables();
    TVector<CCase> centres(k);
    for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, nvars, 0.0);
    const CUserStarts user = e_.userStarts(k);
    for (int32_t r = 0; r < R; ++r) {
      const EStartMethod method = StartMethodFor(e_.params.startStrategy, r);
      ApplyStartMethod(method, values_, *e_.generator, user, centres);
      CIterationProgress passProgress{e_.progress, k, r + 1, &e_.counter, e_.total};
      const CIterationOutcome outcome =
          RunIterations(values_, centres, D, e_.params.maxIterations, &passProgress);
      KeepReplication(e_, k, r, method, outcome, OutliersOn(D));
      if (outcome.cancelled) return false;
      // Adds the passes the run left unused: with maxIterations 20 and endPass 7 the counter gains
      // 13.
      e_.counter += e_.params.maxIterations - outcome.endPass;
    }
    return true;
  }

  void Report(int32_t k, int64_t startSeconds) override {
    const int32_t R = e_.Replications();
    if (R < 2)
      ChooseReplication(e_, k, 0);
    else
      Rank(k, startSeconds);
    // Relabelling follows the choice and precedes the group means, so the window shows the final
    // group numbers.
    if (k > e_.params.minGroups) AlignWithPrevious(k);
    if (e_.progress->HasWindow()) {
      const CReplication& chosen = e_.solutions->Solution(k);
      e_.progress->Send(GroupMeansReport(e_.store->Labels(), chosen.Means(), values_,
                                       chosen.Memberships(values_), chosen.GroupSizes(values_),
                                       e_.params.showSortedDeviations) +
                          L"\n\n\n",
                      e_.Fraction());
    }
  }

  void ChosenMemberships(int32_t k, TVector<int32_t>& out) const override {
    out = e_.solutions->Solution(k).Memberships(values_);
  }

 private:
  void Rank(int32_t k, int64_t startSeconds) {
    const int32_t R = e_.Replications();
    const CKMeansRow& row = e_.Row(k);
    std::vector<double> score(static_cast<size_t>(R));
    // The jitter comes from the generator that also draws the starts, one value per replication in
    // order. Moving or skipping these draws would change the starts of later rows.
    for (int32_t r = 0; r < R; ++r) score[r] = e_.generator->NextJitter();

    TMatrix<double> pairwise;
    pairwise.Resize(R, R);
    // Each agreement handed to the scoring is also kept in both halves of pairwise, so
    // RankAndChoose gets the full table without comparing memberships again.
    ScoreByAgreement(score.data(), R, [&](int32_t j, int32_t l) {
      const double a = row.replications[j].Reproducibility(row.replications[l], values_);
      pairwise(j, l) = pairwise(l, j) = a;
      return a;
    });
    std::vector<bool> qualifies(static_cast<size_t>(R));
    for (int32_t r = 0; r < R; ++r)
      qualifies[r] = row.replications[r].SmallestGroupSize(values_) >= e_.params.minGroupSize;
    RankAndChoose(e_, k, score, pairwise, qualifies, startSeconds);
  }

  // Relabels the chosen k-group solution after the chosen (k-1)-group one.
  void AlignWithPrevious(int32_t k) {
    // Without a stored solution for k - 1 there is nothing to align to, and the labels stay as
    // they are.
    if (!e_.solutions->Holds(k - 1)) return;
    const CReplication& previous = e_.solutions->Solution(k - 1);
    CReplication& current = e_.solutions->Row(k);
    // The table is counted from the current labels, so it has to be complete before ReorderGroups
    // changes them.
    TMatrix<int32_t> crossTab = AlignmentCrossTab(current.GetGroupCount(),
                                                  previous.Memberships(values_),
                                                  current.Memberships(values_));
    current.ReorderGroups(AlignGroupLabels(crossTab));
  }

  CKMeansEstimation& e_;
  CCaseMatrix values_;  // a view of the estimation's cases in the store
};

}  // namespace

std::unique_ptr<IKMeansRows> MakeReferenceRows(CKMeansEstimation& estimation) {
  return std::make_unique<CReferenceRows>(estimation);
}
