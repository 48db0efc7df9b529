/*
 * Turns measured replications into a chosen and labelled row over the case matrix. Rank picks a
 * replication from agreements measured earlier, Align stores its memberships in the estimation's
 * row and matches its labels to the row before, and SendGroupMeans reports from those stored
 * memberships. They are called in that order, since each reads what the one before left in the
 * estimation.
 */
#include "kmeans/rows_on_matrix.h"

#include <algorithm>

#include "kmeans/label_alignment.h"
#include "kmeans/replication_ranking.h"
#include "model/cross_tabulation.h"
#include "model/group_sizes.h"
#include "report/group_means_report.h"

void CMatrixRows::ChosenMemberships(int32_t k, TVector<int32_t>& out) const {
  const std::vector<int32_t>& members = e_.Row(k).memberships;
  const int32_t ncases = w_.matrix.NumCases();
  out.Resize(ncases);
  for (int32_t i = 0; i < ncases; ++i) out[i] = members[i];
}

void CMatrixRows::Memberships(const CReplication& replication, std::vector<int32_t>& out) {
  out.resize(static_cast<size_t>(w_.matrix.NumCases()));
  MembershipsOnMatrix(w_.matrix, replication.Means(), replication.GetThreshold(), w_.scratch,
                      &pool_, out.data());
}

void CMatrixRows::Memberships(const CReplication& replication, CPackedMemberships& out) {
  MembershipsOnMatrix(w_.matrix, replication.Means(), replication.GetThreshold(), w_.scratch,
                      &pool_, out);
}

void CMatrixRows::Rank(int32_t k, int64_t startSeconds, const CRowMeasures& measures) {
  const int32_t R = e_.Replications();
  const std::vector<double>& agreement = measures.agreements;
  // A copy, because scoring adds to the jitters in place and measures is read only.
  std::vector<double> score = measures.jitters;
  TMatrix<double> pairwise;
  pairwise.Resize(R, R);
  ScoreByAgreement(score.data(), R, [&](int32_t j, int32_t l) {
    // Looked up, not measured: with R = 4 the pair (1,2) is at 1*4 - 1 + 0 = 3, after the three
    // pairs of replication 0.
    const double a = agreement[static_cast<size_t>(PairIndex(j, l, R))];
    pairwise(j, l) = pairwise(l, j) = a;
    return a;
  });
  std::vector<bool> qualifies(static_cast<size_t>(R));
  for (int32_t r = 0; r < R; ++r)
    qualifies[r] = measures.smallestGroup[static_cast<size_t>(r)] >= e_.params.minGroupSize;
  RankAndChoose(e_, k, score, pairwise, qualifies, startSeconds);
}

void CMatrixRows::Align(int32_t k, std::vector<int32_t>& chosen) {
  std::vector<int32_t>& current = e_.Row(k).memberships;
  // The swap leaves the row's old memberships in the caller's vector.
  current.swap(chosen);
  // With no solution for k - 1 to follow, the labels stay as they are.
  if (k == e_.params.minGroups || !e_.solutions->Holds(k - 1)) return;

  CReplication& solution = e_.solutions->Row(k);
  const std::vector<int32_t>& previous = e_.Row(k - 1).memberships;
  TMatrix<int32_t> crossTab;
  // One more than the number of groups on each side: for k = 3, 2 earlier groups give 3 rows and 3
  // current ones 4 columns.
  crossTab.Resize(k, k + 1);
  FillCrossTabulation(previous.data(), current.data(), static_cast<int32_t>(previous.size()), k,
                      k + 1, crossTab.Data());
  solution.ReorderGroups(AlignGroupLabels(crossTab));
  // Reordered means can break distance ties another way: measure again.
  Memberships(solution, current);
}

void CMatrixRows::SendGroupMeans(int32_t k) {
  if (!e_.progress->HasWindow()) return;
  const CReplication& chosen = e_.solutions->Solution(k);
  const std::vector<int32_t>& members = e_.Row(k).memberships;
  const int32_t ncases = w_.matrix.NumCases();
  TVector<int32_t> memberships(ncases);
  for (int32_t i = 0; i < ncases; ++i) memberships[i] = members[i];
  TVector<int32_t> sizes(k);
  // Counted after Align's relabelling, so the sizes follow the order of the chosen means.
  CountGroupSizes(k, members.data(), ncases, sizes.Data());
  e_.progress->Send(GroupMeansReport(e_.store->Labels(), chosen.Means(), w_.matrix, memberships,
                                   sizes, e_.params.showSortedDeviations) +
                      L"\n\n\n",
                  e_.Fraction());
}
