/*
 * Condenses a run into one row per number of groups and renders the rows as a text table or as
 * CSV. MakeSummary gathers the figures: it has the solutions measured against the data and copies
 * what the estimation already knows about its replications. Both formatters then walk
 * summary.quality and look up the replication record by k through FiguresOf, so a solution without
 * such a record still gets its row, with placeholders or empty fields in the replication columns.
 */
#include "cli/output/summary_table.h"

#include <cmath>
#include <cstdio>

#include "cli/data/data_set.h"

namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Right-aligns by putting spaces in front: "12" at width 6 gets four. Text as wide as the column
// or wider comes back whole, which also keeps the unsigned subtraction from wrapping.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Returns a pointer into summary.replication, good as long as that vector is left alone, or
// nullptr when no record has this k; the formatters test it before using it.
const CReplicationFigures* FiguresOf(const CSummary& summary, int32_t k) {
  for (const CReplicationFigures& f : summary.replication)
    if (f.k == k) return &f;
  return nullptr;
}

}  // namespace

CSummary MakeSummary(const CCaseValues& data, const CEstimationResults& results, int32_t threads) {
  // Both lists run in parallel: entry i of each describes the same solution.
  std::vector<int32_t> ks;
  std::vector<TVector<int32_t>> memberships;
  for (const CSolutionResult& s : results.solutions) {
    ks.push_back(s.k);
    memberships.push_back(s.memberships);
  }
  CSummary summary;
  summary.numCases = data.NumCases();
  summary.quality = MeasureSolutions(data, ks, memberships, static_cast<uint32_t>(results.seedUsed), threads);
  summary.replication = results.replicationFigures;
  summary.keptLowestSS = results.keptLowestSS;
  return summary;
}

std::string FormatSummaryTable(const CSummary& summary) {
  // The lowest within-group sum of squares of any replication: k-means only.
  bool lowest = false;
  // NaN marks a missing figure, so one record with a real value is enough to open the column for
  // the whole table.
  for (const CReplicationFigures& f : summary.replication) lowest = lowest || !std::isnan(f.lowestWithinSS);
  std::string out = "\nSummary across numbers of groups (on the data as analysed)\n";
  out += std::string("Groups  Reproducibility  Agreeing       Within SS") + (lowest ? "       Lowest SS" : "") +
         "  Calinski-Harabasz  Silhouette  Smallest   Largest\n";
  out += std::string(lowest ? 118 : 102, '-') + "\n";
  bool sampled = false, outliers = false, identical = false;
  for (const CClusterQuality& q : summary.quality) {
    const CReplicationFigures* f = FiguresOf(summary, q.k);
    const bool same = f && f->identicalStarts;
    identical = identical || same;
    // The widths from here on (6, 17, 10, 16, an optional 16, 19, 12, 10, 10) repeat the spacing
    // of the header text; change both together or the columns drift apart.
    out += Padded(std::to_string(q.k), 6);
    // A fraction of 0.8734 prints as 87.3%. Identical starts suppress the percentage, because
    // agreement between copies of one run would look like evidence.
    out += Padded(!same && f && std::isfinite(f->reproducibility) ? Format("%.1f%%", f->reproducibility * 100.0) : "-", 17);
    out += Padded(same ? "identical"
                  : f && f->replications > 0 && f->agreeing >= 0
                      ? std::to_string(f->agreeing) + "/" + std::to_string(f->replications)
                      : "-",
                  10);
    out += Padded(Format("%.6g", q.withinSS), 16);
    if (lowest) out += Padded(f && !std::isnan(f->lowestWithinSS) ? Format("%.6g", f->lowestWithinSS) : "-", 16);
    out += Padded(q.calinskiHarabasz ? Format("%.2f", *q.calinskiHarabasz) : "-", 19);
    out += Padded(q.silhouette ? Format("%.4f", *q.silhouette) : "-", 12);
    out += Padded(std::to_string(q.smallest), 10);
    out += Padded(std::to_string(q.largest), 10);
    out += "\n";
    if (q.assigned < summary.numCases) outliers = true;
    if (q.silhouetteCases < q.assigned) sampled = true;
  }
  if (summary.quality.empty()) out += "(no solution)\n";
  // The first record speaks for the whole table: zero replications there selects the consensus
  // wording.
  if (!summary.replication.empty() && summary.replication.front().replications == 0)
    out += "Reproducibility: of the first clustering step of the consensus (as in the report).\n";
  else if (!summary.replication.empty())
    out += "Reproducibility: the kept replication's average agreement with the others (as in the "
         "report); Agreeing: replications whose solution is the kept one (agreement 1.0).\n";
  if (summary.keptLowestSS)
    out += "Kept (--keep lowest-ss): in each row the replication of the lowest within-group sum of "
           "squares among those with the minimum group size; the report's group means and "
           "tabulations show the engine's most reproducible one.\n";
  if (lowest)
    out += "Lowest SS: the lowest within-group sum of squares of any replication (replications.csv "
           "lists them all).\n";
  if (identical)
    out += "identical: every replication began from the same deterministic start and ended the "
           "same, so their agreement is no evidence of reproducibility.\n";
  if (outliers)
    out += "Within SS, Calinski-Harabasz and silhouette count the assigned cases only (outliers "
           "are left out).\n";
  if (sampled)
    out += "Silhouette on a sample of " + std::to_string(kSilhouetteCaseLimit) + " of the " +
           std::to_string(summary.numCases) + " cases, drawn with the run's seed.\n";
  return out;
}

std::string FormatSummaryCsv(const CSummary& summary) {
  std::string out =
      "k,reproducibility,agreeing_replications,replications,within_ss,calinski_harabasz,"
      "silhouette,silhouette_cases,smallest_group,largest_group,lowest_within_ss,"
      "identical_replications\n";
  for (const CClusterQuality& q : summary.quality) {
    const CReplicationFigures* f = FiguresOf(summary, q.k);
    out += std::to_string(q.k) + ',';
    // Unlike the table, this writes the value even when the starts were identical; the last column
    // carries that flag, so a reader of the CSV can tell such rows apart.
    out += (f && std::isfinite(f->reproducibility) ? Format("%.17g", f->reproducibility) : "") + ',';
    out += (f && f->replications > 0 && f->agreeing >= 0 ? std::to_string(f->agreeing) : "") + ',';
    out += (f && f->replications > 0 ? std::to_string(f->replications) : "") + ',';
    out += Format("%.17g", q.withinSS) + ',';
    out += (q.calinskiHarabasz ? Format("%.17g", *q.calinskiHarabasz) : "") + ',';
    out += (q.silhouette ? Format("%.17g", *q.silhouette) : "") + ',';
    out += std::to_string(q.silhouetteCases) + ',';
    out += std::to_string(q.smallest) + ',' + std::to_string(q.largest) + ',';
    out += (f && !std::isnan(f->lowestWithinSS) ? Format("%.17g", f->lowestWithinSS) : "") + ',';
    // The std::string around the choice is needed: its branches are character pointers, and adding
    // a character to a pointer would move it instead of appending.
    out += std::string(f && f->replications > 0 ? (f->identicalStarts ? "1" : "0") : "") + '\n';
  }
  return out;
}
