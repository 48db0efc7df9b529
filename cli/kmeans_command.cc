/*
 * Runs k-means on a prepared data set. User starts and means are read first, so bad input stops
 * the run before the engine exists. The engine then gets the data, the parameters and the starts
 * before Estimate, and its solutions are collected for the range it reports.
 */
#include "cli/commands.h"
#include "cli/estimation_session.h"
#include "cli/model_file.h"
#include "cli/start_files.h"
#include "foundation/case_membership.h"
#include "kmeans/kmeans_engine_impl.h"

bool RunKMeans(const COptions& o, const CDataSet& data, CEstimationResults& results) {
  std::vector<CUserStartCase> starts;
  std::vector<TVector<CCase>> means;
  if (!o.userStarts.empty()) starts = ReadUserStarts(o.userStarts, data, o.minGroups, o.maxGroups);
  if (!o.userMeans.empty())
    means = IsModelFile(o.userMeans) ? UserMeansFromModel(o.userMeans, data, o.minGroups, o.maxGroups)
                                     : ReadUserMeans(o.userMeans, data, o.minGroups, o.maxGroups);

  CKMeansEngineImpl engine;
  data.FeedTo(engine);
  engine.SetThreadCount(o.threads);
  engine.SetParameters(o.minGroups, o.maxGroups, o.replications, o.iterations, o.minGroupSize,
                       o.outlierDistance, o.start, o.seed, o.sortedDeviations, o.tabulateAll);
  for (const CUserStartCase& start : starts)
    engine.AddUserStartCase(CCaseMembership(start.caseNumber, o.minGroups, o.maxGroups, start.groups));
  // The means come in order of group count: with minGroups 2, means[0] is for 2 groups and
  // means[2] for 4.
  for (size_t i = 0; i < means.size(); ++i)
    engine.AddUserGroupMeans(o.minGroups + static_cast<int32_t>(i), means[i]);

  CEstimationSession session(o);
  std::wstring errorText;
  const int32_t answer = engine.Estimate(session.Window(), errorText);
  // On false the results stay untouched, and Run returns the cancelled status.
  if (!session.Conclude(answer, errorText)) return false;

  CSolutionRange range;
  int32_t min = 0, max = 0;
  engine.GetEstimatedRange(min, max);
  range.Set(min, max);
  results.solutions = CollectSolutions(range, engine);
  return true;
}
