/*
 * Builds the replication table and the pairwise section as text, and records what each replication
 * produced and which one was chosen. KeepReplication fills a row's replications and run figures
 * one at a time; RankAndChoose then needs that row complete, because it picks an index into it and
 * reports from it. Results are stored whether or not the host has a window, while the row and
 * pairwise texts are built only when there is one to receive them.
 */
#include "kmeans/kmeans_rows.h"

#include "foundation/basic_exception.h"
#include "kmeans/replication_ranking.h"
#include "report/number_format.h"
#include "report/report_framing.h"

std::wstring SolutionHeader(int32_t k, bool severalReplications, bool outliersOn) {
  std::wstring text = FormatText(L"\n\nSolution for %d Groups\n", k);
  if (severalReplications) text += L"Replication   ";
  text += outliersOn ? L"Start          Iterations   Outliers   Group sizes\n"
                     : L"Start          Iterations   Group sizes\n";
  text += std::wstring(80, L'-');
  return text;
}

std::wstring ReplicationRow(int32_t r, bool severalReplications, EStartMethod method,
                            const CIterationOutcome& outcome, bool outliersOn) {
  std::wstring text = L"\n";
  // The number is shown from 1 and fills 14 characters, 7 for the digits and 7 spaces, the width
  // of the heading's "Replication" plus three spaces.
  if (severalReplications) text += FormatText(L"%7d       ", r + 1);
  text += StartMethodLabel(method);
  text += FormatText(L"%5d    ", outcome.passes);
  if (outliersOn) text += FormatText(L"%7d    ", outcome.outliers);
  for (int32_t g = 0; g < outcome.counts.Size(); ++g) text += FormatText(L" %5d", outcome.counts[g]);
  return text;
}

void KeepReplication(CKMeansEstimation& estimation, int32_t k, int32_t r, EStartMethod method,
                     const CIterationOutcome& outcome, bool outliersOn) {
  CKMeansRow& row = estimation.Row(k);
  row.replications[static_cast<size_t>(r)].SetSolution(k, r, outcome.means, outcome.threshold);
  // The loop ran out of passes: it ended at the cap without converging.
  const bool capped = !outcome.cancelled && outcome.endPass >= estimation.params.maxIterations;
  // Appended, not stored at r, so the calls must come in order r = 0, 1, 2 for runs[r] to describe
  // replications[r]; the pairwise section looks up the best replication's start method that way.
  row.runs.push_back({method, outcome.passes, capped});
  if (estimation.progress->HasWindow())
    estimation.progress->Send(ReplicationRow(r, estimation.Replications() > 1, method, outcome, outliersOn),
                              estimation.Fraction());
}

void ChooseReplication(CKMeansEstimation& estimation, int32_t k, int32_t best) {
  CKMeansRow& row = estimation.Row(k);
  row.chosen = best;
  // Held from here on, even if the report fails before the row is done.
  estimation.solutions->Row(k) = row.replications[static_cast<size_t>(best)];
}

namespace {

std::wstring PairwiseSection(const CKMeansEstimation& estimation, const CKMeansRow& row,
                             int32_t k, bool noneQualified, int64_t startSeconds) {
  const int32_t R = estimation.Replications();
  const std::vector<double>& score = row.scores;
  const std::vector<double>& agreements = row.agreements;
  const int32_t best = row.chosen;
  std::wstring text =
      FormatText(L"\n\n\nPairwise Reproducibility of Replicates (%d Groups)\n    |", k);
  for (int32_t r = 0; r < R; ++r) text += FormatText(L"  %3d ", r + 1);
  text += L"\n----+";
  for (int32_t r = 0; r < R; ++r) text += L"------";
  for (int32_t j = 0; j < R; ++j) {
    text += FormatText(L"\n%3d |", j + 1);
    // Agreements are fractions shown as percentages, so 0.873 prints as 87.3. Cell (j, l) is at j
    // * R + l: with R = 3, row 1 and column 2 read entry 5. Each cell is six characters wide, like
    // the dashes above it, and the diagonal is dashed out.
    for (int32_t l = 0; l < R; ++l)
      text += l == j ? std::wstring(L" -----")
                     : FormatDouble(L" %5.1lf", agreements[static_cast<size_t>(j) * R + l] * 100);
  }
  text += L"\n\nAvg |";
  for (int32_t r = 0; r < R; ++r) text += FormatDouble(L" %5.1lf", score[r] * 100);
  text += FormatText(L"\n\nReplication %d (%ls) has the best reproducibility (", best + 1,
                     StartMethodName(row.runs[static_cast<size_t>(best)].method));
  text += FormatDouble(L"%.1lf%%)", score[best] * 100);
  if (noneQualified) text += L"\n\n**Warning: No replication contains the minimum desired group size.";
  text += ElapsedTimeLine(startSeconds, estimation.clock->NowSeconds());
  return text;
}

}  // namespace

void RankAndChoose(CKMeansEstimation& estimation, int32_t k, const std::vector<double>& scores,
                   const TMatrix<double>& pairwise, const std::vector<bool>& qualifies,
                   int64_t startSeconds) {
  const int32_t R = estimation.Replications();
  bool noneQualified = false;
  // A replication is chosen even when none qualifies; the flag then only adds the warning to the
  // pairwise section.
  const int32_t best = ChooseBestReplication(scores, qualifies, &noneQualified);
  ChooseReplication(estimation, k, best);
  CKMeansRow& row = estimation.Row(k);
  // The scores and agreements must be in the row before the section is built, since
  // PairwiseSection reads them, and the chosen index, from there and not from the arguments.
  row.scores = scores;
  row.agreements.assign(static_cast<size_t>(R) * R, 0.0);
  for (int32_t j = 0; j < R; ++j)
    for (int32_t l = 0; l < R; ++l) row.agreements[static_cast<size_t>(j) * R + l] = pairwise(j, l);
  if (estimation.progress->HasWindow())
    estimation.progress->Send(PairwiseSection(estimation, row, k, noneQualified, startSeconds),
                            estimation.Fraction());
}
