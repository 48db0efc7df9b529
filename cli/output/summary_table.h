#pragma once
// The summary across numbers of groups that follows the report on standard
// output, and the same figures as summary.csv.
#include <string>
#include <vector>

#include "cli/output/cluster_quality.h"
#include "cli/output/result_files.h"

struct CSummary {
  std::vector<CClusterQuality> quality;             // one per solution, ascending k
  std::vector<CReplicationFigures> replication;     // k-means: one per solution; else empty
  int32_t numCases = 0;                             // cases analysed
  bool keptLowestSS = false;                        // --keep lowest-ss
};

// Measures every solution of results on data (the data as analysed), on
// threads threads (0: every core; the figures do not depend on it).
CSummary MakeSummary(const CCaseValues& data, const CEstimationResults& results, int32_t threads);

// The table for standard output, starting with a blank line.
std::string FormatSummaryTable(const CSummary& summary);

// summary.csv: "k,reproducibility,agreeing_replications,replications,within_ss,
// calinski_harabasz,silhouette,silhouette_cases,smallest_group,largest_group";
// reproducibility as a fraction, figures that do not apply left empty.
std::string FormatSummaryCsv(const CSummary& summary);
