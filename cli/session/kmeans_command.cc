/*
 * Runs a k-means analysis: user starts or means are read while data still has its values, the data
 * is then lent to the engine, and the parameters and starting points are passed on. After a
 * completed estimation the seed and the replications are read back into results; a cancelled one
 * returns before that.
 */
#include "cli/session/commands.h"

#include <cmath>

#include "cli/output/replication_records.h"
#include "cli/session/estimation_session.h"
#include "cli/output/model_file.h"
#include "cli/sidefiles/start_files.h"
#include "kmeans/kmeans_engine_impl.h"
#include "model/case_membership.h"


bool RunKMeans(const COptions& o, CDataSet& data, CEstimationResults& results) {
  std::vector<CUserStartCase> starts;
  std::vector<TVector<CCase>> means;
  if (!o.userStarts.empty()) starts = ReadUserStarts(o.userStarts, data, o.minGroups, o.maxGroups);
  // One option takes two kinds of file: IsModelFile picks the reader, and either way the answer is
  // one vector of means per number of groups.
  if (!o.userMeans.empty())
    means = IsModelFile(o.userMeans) ? UserMeansFromModel(o.userMeans, data, o.minGroups, o.maxGroups)
                                     : ReadUserMeans(o.userMeans, data, o.minGroups, o.maxGroups);

  CKMeansEngineImpl engine;
  data.LendTo(engine);
  engine.SetThreadCount(o.threads);
  engine.SetParameters({.minGroups = o.minGroups,
                        .maxGroups = o.maxGroups,
                        .numReplications = o.replications,
                        .maxIterations = o.iterations,
                        .minGroupSize = o.minGroupSize,
                        .outlierDistance = o.outlierDistance,
                        .startStrategy = o.start,
                        .randomSeed = o.seed,
                        .showSortedDeviations = o.sortedDeviations,
                        .tabulateAllSolutions = o.tabulateAll});
  for (const CUserStartCase& start : starts)
    engine.AddUserStartCase(CCaseMembership(start.caseNumber, o.minGroups, o.maxGroups, start.groups));
  // The position stands for the number of groups: with minGroups 2, means[0] starts the 2-group
  // solution and means[1] the 3-group one.
  for (size_t i = 0; i < means.size(); ++i)
    engine.AddUserGroupMeans(o.minGroups + static_cast<int32_t>(i), means[i]);

  if (!EstimateAndCollect(engine, o, data, results)) return false;
  results.hasSeed = true;
  results.seedUsed = engine.SeedUsed();
  results.keptLowestSS = o.keepLowestSS;
  // Comes after EstimateAndCollect, which has given data its values back and filled
  // results.solutions; both are passed on here.
  CReplicationReading reading = ReadReplications(engine, data, o.minGroupSize, o.iterations,
                                                 o.keepLowestSS, results.solutions, o.threads);
  results.replicationRecords = std::move(reading.records);
  results.replicationFigures = std::move(reading.figures);
  results.warnings = std::move(reading.warnings);
  return true;
}
