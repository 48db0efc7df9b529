/*
 * Runs an ensemble analysis: a custom ensemble, if one is named, is read first, then the data is
 * lent to the engine and the parameters and the base runs or custom cases are handed over.
 * EstimateAndCollect does the estimation and fills results.solutions; only after it succeeds are
 * the reproducibility, replications, seed and stored ensemble read from the engine. The engine
 * lives just for the call, so whatever is to outlast it is put into results.
 */
#include "cli/session/commands.h"
#include "cli/sidefiles/custom_ensemble_file.h"
#include "cli/session/estimation_session.h"
#include "ensemble/ensemble_engine_impl.h"

namespace {

// Copies element by element, as the two containers differ in index type and possibly in element
// type; the size must fit in int32_t.
template <typename T>
TVector<int32_t> ToVector(const std::vector<T>& values) {
  TVector<int32_t> vector(static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) vector[static_cast<int32_t>(i)] = values[i];
  return vector;
}

// The stored ensemble, one row of 0-based groups per case.
CEnsembleResult ReadEnsemble(const CEnsembleEngineImpl& engine) {
  int32_t numSolutions = 0;
  TVector<int32_t> solutionGroups, caseNumbers, memberships;
  engine.GetEnsembleInfo(numSolutions, solutionGroups, caseNumbers, memberships);
  CEnsembleResult ensemble;
  for (int32_t s = 0; s < numSolutions; ++s) ensemble.solutionGroups.push_back(solutionGroups[s]);
  // memberships is one flat array, case after case: with 3 solutions, case 2 (0-based) has its
  // group in solution 1 at element 2 * 3 + 1 = 7.
  for (int32_t i = 0; i < caseNumbers.Size(); ++i) {
    std::vector<int32_t> row(static_cast<size_t>(numSolutions));
    for (int32_t s = 0; s < numSolutions; ++s) row[static_cast<size_t>(s)] = memberships[i * numSolutions + s];
    ensemble.ids.push_back(std::move(row));
  }
  return ensemble;
}

}  // namespace

bool RunEnsemble(const COptions& o, CDataSet& data, CEstimationResults& results) {
  CCustomEnsemble custom;
  const bool useCustom = !o.customEnsemble.empty();
  if (useCustom) custom = ReadCustomEnsemble(o.customEnsemble, data);

  CEnsembleEngineImpl engine;
  data.LendTo(engine);
  engine.SetThreadCount(o.threads);
  engine.SetParameters({.minGroups = o.minGroups,
                        .maxGroups = o.maxGroups,
                        .customEnsemble = useCustom,
                        .randomSeed = o.seed,
                        .showSortedDeviations = o.sortedDeviations,
                        .tabulateAllSolutions = o.tabulateAll});
  for (const CEnsembleRunOption& run : o.runs) {
    if (run.kmeans)
      engine.AddKMeansRun(run.groups, run.start);
    else
      engine.AddHierarchicalRun(run.groups, run.linkage);
  }
  if (useCustom) {
    engine.SetCustomEnsembleInfo(ToVector(custom.solutionGroups));
    for (const CCustomEnsemble::CCaseRow& row : custom.cases)
      engine.AddCustomEnsembleCase(row.caseNumber, ToVector(row.ids));
  }

  if (!EstimateAndCollect(engine, o, data, results)) return false;
  for (const CSolutionResult& s : results.solutions) {
    CReplicationFigures figures;
    figures.k = s.k;
    figures.reproducibility = engine.ConsensusReproducibility(s.k);
    results.replicationFigures.push_back(figures);
    // The first clustering step's replications, the ones its reproducibility ranks.
    const std::vector<CConsensusReplication>& step = engine.ConsensusReplications(s.k);
    for (size_t r = 0; r < step.size(); ++r) {
      CReplicationRecord record;
      record.k = s.k;
      record.replication = static_cast<int32_t>(r + 1);
      // Codes 0 and 1 have their own names; every other code is written as density.
      record.start = step[r].start == 0 ? "distance" : step[r].start == 1 ? "hierarchical" : "density";
      // No iteration count is read for these replications, so -1 fills the field.
      record.iterations = -1;
      record.withinSS = step[r].withinSS;
      record.score = step[r].score;
      record.kept = step[r].chosen;
      results.replicationRecords.push_back(record);
    }
  }
  results.hasSeed = true;
  results.seedUsed = engine.SeedUsed();
  results.hasEnsemble = true;
  results.ensemble = ReadEnsemble(engine);
  return true;
}
