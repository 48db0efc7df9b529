/*
 * Measures the replications of each k-means solution, settles which one is kept, and derives the
 * records, figures and warnings from that choice. The solutions are taken in one ascending pass,
 * because relabelling a replaced solution needs the memberships of the one before it, already
 * replaced and relabelled in the same pass. The kept replication must be settled before the
 * ranking figures are read, since agreement is counted against it. With keepLowestSS the means and
 * memberships in the caller's solutions are overwritten; without it they are only read.
 */
#include "cli/output/replication_records.h"

#include <cmath>

#include "kmeans/label_alignment.h"

namespace {

// The option name of the start a replication used.
std::string StartMethodOption(EStartMethod method) {
  switch (method) {
    case EStartMethod::kDistance: return "distance";
    case EStartMethod::kHierarchical: return "hierarchical";
    case EStartMethod::kDensity: return "density";
    case EStartMethod::kRandom: return "random";
    case EStartMethod::kUserCase: return "user-case";
    case EStartMethod::kUserMeans: return "user-means";
    case EStartMethod::kNone: break;
  }
  return "none";
}

// The ranking of a kept solution: its replication's score and how many
// replications found the same solution (agreement 1.0 with it).
CReplicationFigures RankingFigures(const CKMeansEngineImpl& engine, int32_t k, int32_t kept) {
  CReplicationFigures f;
  f.k = k;
  f.replications = engine.NumReplications();
  const std::vector<double> scores = engine.ReplicationScores(k);
  // NaN marks a solution for which the engine returned no scores.
  f.reproducibility = scores.empty() ? std::nan("") : scores[static_cast<size_t>(kept)];
  // The count starts at 1 for the kept replication itself, which the loop skips. With five
  // replications and agreements of 1.0, 1.0, 0.9 and 1.0 it ends at 4. An undefined agreement sets
  // it to -1, which also ends the loop through its condition.
  f.agreeing = 1;
  for (int32_t r = 0; r < f.replications && f.agreeing > 0; ++r) {
    if (r == kept) continue;
    const double agreement = engine.PairwiseAgreement(k, kept, r);
    // For one group the agreement is undefined (NaN): nothing can be counted.
    if (std::isnan(agreement)) f.agreeing = -1;
    else if (agreement == 1.0) ++f.agreeing;
  }
  return f;
}

// Whether every replication of k began from the same deterministic start
// and ended with the very same means.
bool IdenticalStarts(const CKMeansEngineImpl& engine, int32_t k, const std::vector<CReplicationRunFigures>& runs) {
  // A single run has nothing to be compared with, and an empty list must not reach runs.front()
  // below.
  if (runs.size() < 2) return false;
  for (const CReplicationRunFigures& run : runs)
    if (run.method != runs.front().method ||
        (run.method != EStartMethod::kHierarchical && run.method != EStartMethod::kDensity))
      return false;
  // Groups are compared position by position and exactly, so the same means in another order do
  // not count as identical.
  const TVector<CCase>& first = engine.ReplicationSolution(k, 0).Means();
  for (int32_t r = 1; r < static_cast<int32_t>(runs.size()); ++r) {
    const TVector<CCase>& means = engine.ReplicationSolution(k, r).Means();
    for (int32_t g = 0; g < first.Size(); ++g)
      if (!(means[g] == first[g])) return false;
  }
  return true;
}

// Joins the numbers for a warning: 2, 3 and 5 give "2, 3, 5".
std::string NumberList(const std::vector<int32_t>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
  return text;
}


}  // namespace

CReplicationReading ReadReplications(CKMeansEngineImpl& engine, const CCaseValues& data,
                                     int32_t minGroupSize, int32_t iterations, bool keepLowestSS,
                                     std::vector<CSolutionResult>& solutions, int32_t threads) {
  CReplicationReading results;
  const int32_t R = engine.NumReplications();
  std::vector<int32_t> capped, unmet;
  int64_t cappedRuns = 0;
  const CSolutionResult* previous = nullptr;
  for (CSolutionResult& s : solutions) {
    const std::vector<CReplicationRunFigures> runs = engine.ReplicationRuns(s.k);
    // One k per membership vector, here the same k R times, so that quality[r] describes
    // replication r.
    std::vector<int32_t> ks(static_cast<size_t>(R), s.k);
    std::vector<TVector<int32_t>> memberships;
    for (int32_t r = 0; r < R; ++r) memberships.push_back(engine.MembershipsOf(engine.ReplicationSolution(s.k, r)));
    const std::vector<CClusterQuality> quality = MeasureDispersions(data, ks, memberships, threads);

    int32_t kept = engine.ChosenReplication(s.k);
    // When no replication reaches minGroupSize the size filter below is dropped, as it would
    // otherwise leave nothing to keep.
    bool qualified = false;
    for (const CClusterQuality& q : quality) qualified = qualified || q.smallest >= minGroupSize;
    if (keepLowestSS) {
      int32_t lowest = -1;
      // On a tie the earliest replication stays. With a minimum size of 10, sums of squares 50, 60
      // and 60 and smallest groups 4, 12 and 15, the second replication is kept.
      for (int32_t r = 0; r < R; ++r) {
        if (qualified && quality[r].smallest < minGroupSize) continue;
        if (lowest < 0 || quality[r].withinSS < quality[lowest].withinSS) lowest = r;
      }
      kept = lowest;
      CReplication solution = engine.ReplicationSolution(s.k, kept);
      TVector<int32_t> members = memberships[static_cast<size_t>(kept)];
      // Labels are carried over only from the solution with exactly one group fewer; after a gap
      // in k the replication's own order stands.
      if (previous != nullptr && previous->k == s.k - 1) {
        TMatrix<int32_t> crossTab = AlignmentCrossTab(s.k, previous->memberships, members);
        solution.ReorderGroups(AlignGroupLabels(crossTab));
        // Reordered means can break distance ties another way: measure again.
        members = engine.MembershipsOf(solution);
      }
      // s.means is a flat array, one row of V values per group, and must already hold k * V
      // entries.
      const int32_t V = data.NumVariables();
      for (int32_t g = 0; g < s.k; ++g)
        for (int32_t v = 0; v < V; ++v) s.means[g * V + v] = solution.Means()[g][v];
      s.memberships = members;
    }
    // The pointer stays valid because the loop never resizes solutions.
    previous = &s;

    const std::vector<double> scores = engine.ReplicationScores(s.k);
    CReplicationFigures figures = RankingFigures(engine, s.k, kept);
    figures.identicalStarts = IdenticalStarts(engine, s.k, runs);
    int32_t cappedHere = 0;
    for (int32_t r = 0; r < R; ++r) {
      CReplicationRecord record;
      record.k = s.k;
      record.replication = r + 1;
      record.start = StartMethodOption(runs[static_cast<size_t>(r)].method);
      record.iterations = runs[static_cast<size_t>(r)].passes;
      record.capped = runs[static_cast<size_t>(r)].capped;
      record.withinSS = quality[r].withinSS;
      record.smallest = quality[r].smallest;
      if (!scores.empty()) record.score = scores[static_cast<size_t>(r)];
      record.kept = r == kept;
      // NaN means that no value has been taken yet. Replications below the minimum group size
      // count here too, so this can be lower than the kept one's sum of squares.
      if (std::isnan(figures.lowestWithinSS) || record.withinSS < figures.lowestWithinSS)
        figures.lowestWithinSS = record.withinSS;
      if (record.capped) ++cappedHere;
      results.records.push_back(record);
    }
    results.figures.push_back(figures);
    if (cappedHere > 0) capped.push_back(s.k);
    cappedRuns += cappedHere;
    // With a single replication there was no choice to make, so no warning is given.
    if (!qualified && R > 1) unmet.push_back(s.k);
  }
  // The total covers all solutions: 10 replications for each of k = 2, 3 and 4 are reported as "of
  // 30".
  if (cappedRuns > 0)
    results.warnings.push_back(
        "warning: " + std::to_string(cappedRuns) + " of " +
        std::to_string(static_cast<int64_t>(R) * static_cast<int64_t>(solutions.size())) +
        " replications stopped at the iteration cap (" + std::to_string(iterations) +
        ") without converging, for k = " + NumberList(capped) + "; --iterations N raises the cap");
  if (!unmet.empty())
    results.warnings.push_back("warning: no replication reached the minimum group size (" +
                               std::to_string(minGroupSize) + ") for k = " + NumberList(unmet) +
                               "; the kept solution has a smaller group");
  return results;
}
