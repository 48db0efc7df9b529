/*
 * Turns the results of one estimation into CSV texts and hands them to a staged set of files that
 * is committed as a whole. The Format functions build their text in memory and leave the results
 * unchanged. WriteResultFiles picks those the results call for, adds the caller's own files and
 * commits last, so an exception during formatting leaves before the commit. Groups are 0-based in
 * the results and 1-based in the text.
 */
#include "cli/output/result_files.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "cli/output/csv_fields.h"
#include "cli/output/staged_files.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"

namespace {

// Rows of memberships.csv below which one part formats them all.
constexpr size_t kRowsPerPart = 4096;

}  // namespace

std::string FormatMemberships(const CEstimationResults& results, int32_t threads,
                              const std::vector<CSolutionResult>* solutions) {
  const std::vector<CSolutionResult>& columns = solutions != nullptr ? *solutions : results.solutions;
  std::string out = CsvField(results.idName);
  for (const CSolutionResult& s : columns) out += ",k" + std::to_string(s.k);
  out += '\n';
  const bool allFileCases = !results.fileCaseIndex.empty();
  const size_t rows = allFileCases ? results.fileCaseIndex.size() : results.caseLabels.size();
  CThreadPool pool(ThreadsFor(threads, rows, kRowsPerPart));
  // Up to four parts per thread, but none averaging fewer than kRowsPerPart rows: with 4 threads,
  // 40,000 rows give min(16, 9) = 9 parts. Below 4096 rows the quotient is 0 and is raised to 1,
  // as the bounds below divide by parts.
  const size_t parts = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(pool.Threads()) * 4, rows / kRowsPerPart));
  std::vector<std::string> texts(parts);
  // Each part appends only to its own string, which exists before the run starts, so the parts
  // need no lock. Joining by index afterwards restores the row order, whichever part ends first.
  pool.Run(static_cast<int32_t>(parts), [&](int32_t part) {
    std::string& text = texts[static_cast<size_t>(part)];
    // Neighbouring parts share a bound, so no row is lost or doubled: 9001 rows in 2 parts split
    // into 0 to 4499 and 4500 to 9000.
    for (size_t r = rows * static_cast<size_t>(part) / parts; r < rows * static_cast<size_t>(part + 1) / parts; ++r) {
      const int32_t i = allFileCases ? results.fileCaseIndex[r] : static_cast<int32_t>(r);
      text += CsvField(allFileCases ? results.fileCaseLabels[r] : results.caseLabels[r]);
      for (const CSolutionResult& s : columns) {
        text += ',';
        // The comma is already out, so a case left out keeps one empty field per solution, and
        // memberships is not read at -1.
        if (i < 0) continue;
        const int32_t group = s.memberships[i];
        text += std::to_string(group < 0 ? 0 : group + 1);
      }
      text += '\n';
    }
  });
  size_t size = out.size();
  for (const std::string& text : texts) size += text.size();
  out.reserve(size);
  for (std::string& text : texts) {
    out += text;
    // Swapping with an empty string releases the part's buffer at once, so the parts and the
    // joined text are not all held in full together.
    std::string().swap(text);
  }
  return out;
}

std::string FormatMeans(const CEstimationResults& results) {
  std::string out = "k,group,size";
  for (const std::string& label : results.labels) out += ',' + CsvField(label);
  out += '\n';
  const int32_t numVariables = static_cast<int32_t>(results.labels.size());
  for (const CSolutionResult& s : results.solutions) {
    std::vector<int64_t> sizes(static_cast<size_t>(s.k), 0);
    // Unassigned cases belong to no group, so the sizes of a solution can add up to less than its
    // number of cases.
    for (int32_t i = 0; i < s.memberships.Size(); ++i)
      if (s.memberships[i] >= 0 && s.memberships[i] < s.k) ++sizes[static_cast<size_t>(s.memberships[i])];
    for (int32_t g = 0; g < s.k; ++g) {
      out += std::to_string(s.k) + ',' + std::to_string(g + 1) + ',' +
             std::to_string(sizes[static_cast<size_t>(g)]);
      // The means lie group after group: with 3 variables, the second group (g = 1) reads elements
      // 3 to 5.
      for (int32_t v = 0; v < numVariables; ++v) out += ',' + RoundTrip(s.means[g * numVariables + v]);
      out += '\n';
    }
  }
  return out;
}

std::string FormatEnsemble(const CEstimationResults& results) {
  const CEnsembleResult& ensemble = results.ensemble;
  std::string out = CsvField(results.idName);
  for (size_t s = 0; s < ensemble.solutionGroups.size(); ++s)
    out += ",s" + std::to_string(s + 1) + ':' + std::to_string(ensemble.solutionGroups[s]);
  out += '\n';
  for (size_t i = 0; i < results.caseLabels.size() && i < ensemble.ids.size(); ++i) {
    out += CsvField(results.caseLabels[i]);
    for (int32_t id : ensemble.ids[i]) out += ',' + std::to_string(id + 1);
    out += '\n';
  }
  return out;
}

std::string FormatReplications(const std::vector<CReplicationRecord>& records) {
  std::string out = "groups,replication,start,iterations,capped,within_ss,score,kept\n";
  for (const CReplicationRecord& r : records) {
    out += std::to_string(r.k) + ',' + std::to_string(r.replication) + ',' + CsvField(r.start) + ',' +
           (r.iterations < 0 ? std::string(",,") : std::to_string(r.iterations) + (r.capped ? ",1," : ",0,")) +
           RoundTrip(r.withinSS) + ',' +
           (std::isnan(r.score) ? std::string() : RoundTrip(r.score)) + ',' + (r.kept ? "1" : "0") + '\n';
  }
  return out;
}

void WriteResultFiles(CStagedFiles& files, const CEstimationResults& results,
                      const std::vector<std::pair<std::string, std::string>>& more,
                      int32_t threads, const std::function<void()>& beforeSwitch) {
  files.Add("memberships.csv", FormatMemberships(results, threads));
  files.Add("means.csv", FormatMeans(results));
  // The tree cuts have the shape of solutions, so the memberships formatter serves them too; only
  // the columns change.
  if (results.hasMerges) files.Add("treecut.csv", FormatMemberships(results, threads, &results.treeCuts));
  if (results.hasEnsemble) files.Add("ensemble.csv", FormatEnsemble(results));
  if (!results.replicationRecords.empty())
    files.Add("replications.csv", FormatReplications(results.replicationRecords));
  for (const auto& [name, content] : more) files.Add(name, content);
  files.Commit(beforeSwitch);
}
