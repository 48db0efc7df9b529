#pragma once
// The k-means replications of a finished estimation as a host shows them:
// one record per replication (its start, passes, cap, within-group sum of
// squares, score and whether it is kept), the ranking figures of each kept
// solution, and the warnings a run deserves.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/output/cluster_quality.h"
#include "cli/output/result_files.h"
#include "kmeans/kmeans_engine_impl.h"

struct CReplicationReading {
  std::vector<CReplicationRecord> records;   // ascending k, then replication
  std::vector<CReplicationFigures> figures;  // one per solution
  std::vector<std::string> warnings;         // "warning: ..." lines for standard error
};

// Measures every replication of every solution on data (the data as
// analysed). With keepLowestSS each solution is replaced by the replication
// of lowest within-group sum of squares among those that reach minGroupSize
// (among all when none does), relabelled after the solution with a group
// fewer as the engine relabels its own; otherwise the engine's kept ones
// stay. iterations is the cap the warnings name. REQUIRES: solutions are
// engine's, ascending k, over data's cases.
CReplicationReading ReadReplications(CKMeansEngineImpl& engine, const CCaseValues& data,
                                     int32_t minGroupSize, int32_t iterations, bool keepLowestSS,
                                     std::vector<CSolutionResult>& solutions, int32_t threads);
