#include "cli/session/commands.h"

#include <cmath>

#include "cli/session/estimation_session.h"
#include "cli/output/model_file.h"
#include "cli/sidefiles/start_files.h"
#include "kmeans/kmeans_engine_impl.h"
#include "model/case_membership.h"

namespace {

// The ranking of each kept solution as the engine made it.
std::vector<CReplicationFigures> RankingFigures(const CKMeansEngineImpl& engine,
                                                const std::vector<CSolutionResult>& solutions) {
  std::vector<CReplicationFigures> figures;
  const int32_t replications = engine.NumReplications();
  for (const CSolutionResult& s : solutions) {
    CReplicationFigures f;
    f.k = s.k;
    f.replications = replications;
    const int32_t chosen = engine.ChosenReplication(s.k);
    const std::vector<double> scores = engine.ReplicationScores(s.k);
    f.reproducibility = scores.empty() ? std::nan("") : scores[static_cast<size_t>(chosen)];
    f.agreeing = 1;
    for (int32_t r = 0; r < replications && f.agreeing > 0; ++r) {
      if (r == chosen) continue;
      const double agreement = engine.PairwiseAgreement(s.k, chosen, r);
      // For one group the agreement is undefined (NaN): nothing can be counted.
      if (std::isnan(agreement)) f.agreeing = -1;
      else if (agreement == 1.0) ++f.agreeing;
    }
    figures.push_back(f);
  }
  return figures;
}

}  // namespace

bool RunKMeans(const COptions& o, CDataSet& data, CEstimationResults& results) {
  std::vector<CUserStartCase> starts;
  std::vector<TVector<CCase>> means;
  if (!o.userStarts.empty()) starts = ReadUserStarts(o.userStarts, data, o.minGroups, o.maxGroups);
  if (!o.userMeans.empty())
    means = IsModelFile(o.userMeans) ? UserMeansFromModel(o.userMeans, data, o.minGroups, o.maxGroups)
                                     : ReadUserMeans(o.userMeans, data, o.minGroups, o.maxGroups);

  CKMeansEngineImpl engine;
  data.LendTo(engine);
  engine.SetThreadCount(o.threads);
  engine.SetParameters(o.minGroups, o.maxGroups, o.replications, o.iterations, o.minGroupSize,
                       o.outlierDistance, o.start, o.seed, o.sortedDeviations, o.tabulateAll);
  for (const CUserStartCase& start : starts)
    engine.AddUserStartCase(CCaseMembership(start.caseNumber, o.minGroups, o.maxGroups, start.groups));
  for (size_t i = 0; i < means.size(); ++i)
    engine.AddUserGroupMeans(o.minGroups + static_cast<int32_t>(i), means[i]);

  CEstimationSession session(o);
  std::wstring errorText;
  const int32_t answer = engine.Estimate(session.Window(), errorText);
  if (!session.Conclude(answer, errorText)) return false;
  data.TakeBackValues(engine.CaseStore(), o.threads);

  results.solutions = CollectSolutions(engine.EstimatedRange(), engine);
  results.hasSeed = true;
  results.seedUsed = engine.SeedUsed();
  results.replicationFigures = RankingFigures(engine, results.solutions);
  return true;
}
