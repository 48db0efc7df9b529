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

  CEstimationSession session(o);
  std::wstring errorText;
  const int32_t answer = engine.Estimate(session.Window(), errorText);
  if (!session.Conclude(answer, errorText)) return false;
  data.TakeBackValues(engine.CaseStore(), o.threads);

  results.solutions = CollectSolutions(engine.EstimatedRange(), engine);
  results.hasMerges = true;
  results.merges = engine.MergeSequence();
  for (const CSolutionResult& s : results.solutions)
    results.treeCuts.push_back({s.k, TVector<double>(), engine.SolutionTreeMemberships(s.k)});
  return true;
}
