/*
 * Runs a hierarchical analysis by lending the data to an engine, estimating through
 * EstimateAndCollect and, on completion, adding the merge sequence and one tree cut per collected
 * solution to results.
 */
#include "cli/session/commands.h"
#include "cli/session/estimation_session.h"
#include "hierarchical/hierarchical_engine_impl.h"

bool RunHierarchical(const COptions& o, CDataSet& data, CEstimationResults& results) {
  CHierarchicalEngineImpl engine;
  data.LendTo(engine);
  engine.SetThreadCount(o.threads);
  engine.SetParameters({.minGroups = o.minGroups,
                        .maxGroups = o.maxGroups,
                        .linkage = o.linkage,
                        .showSortedDeviations = o.sortedDeviations,
                        .tabulateAllSolutions = o.tabulateAll});

  if (!EstimateAndCollect(engine, o, data, results)) return false;
  results.hasMerges = true;
  results.merges = engine.MergeSequence();
  // Walks results.solutions, so EstimateAndCollect must have filled it; the middle field stays an
  // empty vector.
  for (const CSolutionResult& s : results.solutions)
    results.treeCuts.push_back({s.k, TVector<double>(), engine.SolutionTreeMemberships(s.k)});
  return true;
}
