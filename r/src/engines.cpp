// The three engines for R. Each estimation function takes the cases already
// checked and prepared by the package's R code (an N x V numeric matrix, the
// V variable names), hands them to the engine as cases 1..N, runs the
// estimation on R's thread with a window that polls for user interrupts, and
// answers a list of plain R values that the R code turns into its result.
// Engine failures become R errors with the engine's text; an interrupt
// cancels the estimation at its next poll and comes out as R's interrupt.
#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/basic_exception.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/start_strategy.h"
#include "model/case_membership.h"
#include "r_text.h"
#include "r_window.h"

using Rcpp::IntegerMatrix;
using Rcpp::IntegerVector;
using Rcpp::List;
using Rcpp::NumericMatrix;
using Rcpp::NumericVector;

namespace {

// An R error with text as its message and no call.
[[noreturn]] void Fail(const std::wstring& text) { throw Rcpp::exception(ToUtf8(text).c_str(), false); }

std::vector<std::wstring> WideLabels(const Rcpp::CharacterVector& labels) {
  std::vector<std::wstring> wide;
  for (R_xlen_t v = 0; v < labels.size(); ++v) wide.push_back(FromUtf8(Rcpp::as<std::string>(labels[v])));
  return wide;
}

// Row i of a column-major matrix as an engine vector.
TVector<double> RowValues(const NumericMatrix& values, int32_t i) {
  const int32_t numVariables = values.ncol();
  TVector<double> row(numVariables);
  for (int32_t v = 0; v < numVariables; ++v) row[v] = values(i, v);
  return row;
}

// Hands the labels and the rows of values, as cases 1..N, to an engine.
template <typename Engine>
void FeedCases(Engine& engine, const NumericMatrix& values, const Rcpp::CharacterVector& labels) {
  engine.SetVariableLabels(WideLabels(labels));
  engine.ReserveCases(values.nrow(), values.ncol());
  for (int32_t i = 0; i < values.nrow(); ++i) engine.AddCase(i + 1, RowValues(values, i));
}

// Runs the estimation and turns its outcome into R's: an error with the
// engine's text, or R's interrupt when a poll found one.
template <typename Engine>
void Estimate(Engine& engine, CRWindow& window) {
  std::wstring errorText;
  const int32_t answer = engine.Estimate(&window, errorText);
  if (answer < 0) Fail(errorText);
  if (answer != 0 || window.Interrupted()) throw Rcpp::internal::InterruptedException();
}

// The means of a solution as a k x V matrix.
NumericMatrix MeansMatrix(const TVector<CCase>& means, int32_t numVariables) {
  NumericMatrix matrix(means.Size(), numVariables);
  for (int32_t g = 0; g < means.Size(); ++g)
    for (int32_t v = 0; v < numVariables; ++v) matrix(g, v) = means[g][v];
  return matrix;
}

// Memberships as R sees them: 1-based groups, NA for a case left unassigned.
IntegerVector Memberships(const TVector<int32_t>& memberships) {
  IntegerVector out(memberships.Size());
  for (int32_t i = 0; i < memberships.Size(); ++i)
    out[i] = memberships[i] < 0 ? NA_INTEGER : memberships[i] + 1;
  return out;
}

// Every solution the engine holds for k = minGroups..maxGroups, ascending,
// each a list of k, means and memberships.
template <typename Engine>
List CollectSolutions(const Engine& engine, int32_t minGroups, int32_t maxGroups) {
  List solutions;
  const int32_t numVariables = engine.CaseStore().NumVariables();
  for (int64_t k = minGroups; k <= maxGroups; ++k) {
    const int32_t groups = static_cast<int32_t>(k);
    if (!engine.HoldsSolution(groups)) continue;
    solutions.push_back(List::create(Rcpp::Named("k") = groups,
                                     Rcpp::Named("means") = MeansMatrix(engine.SolutionMeans(groups), numVariables),
                                     Rcpp::Named("memberships") = Memberships(engine.SolutionMemberships(groups))));
  }
  return solutions;
}

// The name of a start method as the start argument spells it.
const char* StartName(EStartMethod method) {
  switch (method) {
    case EStartMethod::kDistance: return "distance";
    case EStartMethod::kHierarchical: return "hierarchical";
    case EStartMethod::kDensity: return "density";
    case EStartMethod::kRandom: return "random";
    case EStartMethod::kUserCase: return "user-case";
    case EStartMethod::kUserMeans: return "user-means";
    case EStartMethod::kNone: break;
  }
  return "none";
}

TVector<int32_t> IntVector(const IntegerVector& values) {
  TVector<int32_t> out(static_cast<int32_t>(values.size()));
  for (R_xlen_t i = 0; i < values.size(); ++i) out[static_cast<int32_t>(i)] = values[i];
  return out;
}

}  // namespace

// The names that the R functions accept, with the engines' codes: k-means
// starts, the starts an ensemble base run can use, and the linkages.
// [[Rcpp::export(.orvane_names)]]
List OrvaneNames() {
  IntegerVector starts, runStarts, linkages;
  Rcpp::CharacterVector startNames, runStartNames, linkageNames;
  for (const orvane::CStartStrategyText& text : orvane::kStartStrategyTexts) {
    starts.push_back(text.value);
    startNames.push_back(text.optionName);
    if (text.runName[0] != L'\0') {
      runStarts.push_back(text.value);
      runStartNames.push_back(text.optionName);
    }
  }
  for (const CLinkageText& text : kLinkageTexts) {
    linkages.push_back(text.value);
    linkageNames.push_back(text.optionName);
  }
  starts.names() = startNames;
  runStarts.names() = runStartNames;
  linkages.names() = linkageNames;
  return List::create(Rcpp::Named("starts") = starts, Rcpp::Named("run_starts") = runStarts,
                      Rcpp::Named("linkages") = linkages);
}

// userStarts: NULL or an N x (maxGroups - minGroups + 1) matrix of 1-based
// groups (0: the case takes no part in that start); userMeans: NULL or one
// k x V matrix per number of groups from minGroups.
// [[Rcpp::export(.orvane_kmeans)]]
List KMeans(NumericMatrix values, Rcpp::CharacterVector labels, int minGroups, int maxGroups,
            int replications, int iterations, int minGroupSize, double outlierDistance, int start,
            int seed, bool sortedDeviations, bool tabulateAll, SEXP userStarts, SEXP userMeans,
            int threads, bool verbose) {
  try {
    CKMeansEngineImpl engine;
    engine.SetThreadCount(threads);
    FeedCases(engine, values, labels);
    CKMeansParameters parameters;
    parameters.minGroups = minGroups;
    parameters.maxGroups = maxGroups;
    parameters.numReplications = replications;
    parameters.maxIterations = iterations;
    parameters.minGroupSize = minGroupSize;
    parameters.outlierDistance = outlierDistance;
    parameters.startStrategy = start;
    parameters.randomSeed = seed;
    parameters.showSortedDeviations = sortedDeviations;
    parameters.tabulateAllSolutions = tabulateAll;
    engine.SetParameters(parameters);
    if (!Rf_isNull(userStarts)) {
      const IntegerMatrix starts(userStarts);
      for (int32_t i = 0; i < starts.nrow(); ++i) {
        std::vector<int32_t> groups(static_cast<size_t>(starts.ncol()));
        for (int32_t j = 0; j < starts.ncol(); ++j) groups[static_cast<size_t>(j)] = starts(i, j);
        engine.AddUserStartCase(CCaseMembership(i + 1, minGroups, maxGroups, groups));
      }
    }
    if (!Rf_isNull(userMeans)) {
      const List means(userMeans);
      for (R_xlen_t s = 0; s < means.size(); ++s) {
        const NumericMatrix m = means[s];
        TVector<CCase> groups(m.nrow());
        for (int32_t j = 0; j < m.nrow(); ++j) groups[j] = CCase(j, RowValues(m, j));
        engine.AddUserGroupMeans(minGroups + static_cast<int32_t>(s), groups);
      }
    }

    CRWindow window(verbose);
    Estimate(engine, window);

    List solutions = CollectSolutions(engine, minGroups, maxGroups);
    const int32_t numReplications = engine.NumReplications();
    for (R_xlen_t s = 0; s < solutions.size(); ++s) {
      List solution = solutions[s];
      const int32_t k = Rcpp::as<int32_t>(solution["k"]);
      solution["chosen"] = engine.ChosenReplication(k) + 1;
      // Each replication as it ended: its start, passes, whether it stopped at
      // the cap, and its memberships (for its within-group sum of squares).
      const std::vector<CReplicationRunFigures> runs = engine.ReplicationRuns(k);
      Rcpp::CharacterVector starts;
      IntegerVector passes;
      Rcpp::LogicalVector capped;
      List runMemberships;
      for (int32_t r = 0; r < numReplications; ++r) {
        starts.push_back(StartName(runs[static_cast<size_t>(r)].method));
        passes.push_back(runs[static_cast<size_t>(r)].passes);
        capped.push_back(runs[static_cast<size_t>(r)].capped);
        runMemberships.push_back(Memberships(engine.MembershipsOf(engine.ReplicationSolution(k, r))));
      }
      // Whether every replication began from the same deterministic start and
      // ended with the very same means: their agreement then says nothing.
      bool identical = numReplications > 1;
      for (int32_t r = 0; r < numReplications && identical; ++r) {
        const EStartMethod method = runs[static_cast<size_t>(r)].method;
        identical = method == runs.front().method &&
                    (method == EStartMethod::kHierarchical || method == EStartMethod::kDensity);
      }
      if (identical) {
        const TVector<CCase>& first = engine.ReplicationSolution(k, 0).Means();
        for (int32_t r = 1; r < numReplications && identical; ++r) {
          const TVector<CCase>& means = engine.ReplicationSolution(k, r).Means();
          for (int32_t g = 0; g < first.Size() && identical; ++g) identical = means[g] == first[g];
        }
      }
      solution["identical"] = identical;
      solution["starts"] = starts;
      solution["passes"] = passes;
      solution["capped"] = capped;
      solution["run_memberships"] = runMemberships;
      const std::vector<double> scores = engine.ReplicationScores(k);
      if (!scores.empty()) {
        solution["scores"] = NumericVector(scores.begin(), scores.end());
        NumericMatrix pairwise(numReplications, numReplications);
        for (int32_t a = 0; a < numReplications; ++a)
          for (int32_t b = 0; b < numReplications; ++b)
            pairwise(a, b) = a == b ? 1.0 : engine.PairwiseAgreement(k, a, b);
        solution["pairwise"] = pairwise;
      }
      solutions[s] = solution;
    }
    return List::create(Rcpp::Named("report") = ToUtf8(window.Report()),
                        Rcpp::Named("seed") = engine.SeedUsed(),
                        Rcpp::Named("replications") = numReplications,
                        Rcpp::Named("solutions") = solutions);
  } catch (const CBasicException& e) {
    Fail(e.Message());
  }
}

// The merges come as the agglomeration's N - 1 steps down to one cluster:
// cluster ids 0..N-1 are the cases, N + i the cluster row i made.
// [[Rcpp::export(.orvane_hierarchical)]]
List Hierarchical(NumericMatrix values, Rcpp::CharacterVector labels, int minGroups, int maxGroups,
                  int linkage, bool sortedDeviations, bool tabulateAll, int threads, bool verbose) {
  try {
    CHierarchicalEngineImpl engine;
    engine.SetThreadCount(threads);
    FeedCases(engine, values, labels);
    CHierarchicalParameters parameters;
    parameters.minGroups = minGroups;
    parameters.maxGroups = maxGroups;
    parameters.linkage = linkage;
    parameters.showSortedDeviations = sortedDeviations;
    parameters.tabulateAllSolutions = tabulateAll;
    engine.SetParameters(parameters);
    CRWindow window(verbose);
    Estimate(engine, window);

    const std::vector<CMergeStep> steps = engine.MergeSequence();
    const int32_t n = static_cast<int32_t>(steps.size());
    IntegerVector first(n), second(n), size(n);
    NumericVector distance(n);
    for (int32_t i = 0; i < n; ++i) {
      first[i] = steps[static_cast<size_t>(i)].first;
      second[i] = steps[static_cast<size_t>(i)].second;
      distance[i] = steps[static_cast<size_t>(i)].distance;
      size[i] = steps[static_cast<size_t>(i)].size;
    }
    List merges = List::create(Rcpp::Named("first") = first, Rcpp::Named("second") = second,
                               Rcpp::Named("distance") = distance, Rcpp::Named("size") = size);
    return List::create(Rcpp::Named("report") = ToUtf8(window.Report()),
                        Rcpp::Named("solutions") = CollectSolutions(engine, minGroups, maxGroups),
                        Rcpp::Named("merges") = merges);
  } catch (const CBasicException& e) {
    Fail(e.Message());
  }
}

// runKinds: 0 k-means (runCodes: the start) or 1 hierarchical (the linkage),
// in ensemble order; customGroups: NULL or the number of groups of each
// custom solution, with customMemberships the N x S matrix of 1-based groups.
// [[Rcpp::export(.orvane_ensemble)]]
List Ensemble(NumericMatrix values, Rcpp::CharacterVector labels, int minGroups, int maxGroups,
              int seed, bool sortedDeviations, bool tabulateAll, IntegerVector runKinds,
              IntegerVector runGroups, IntegerVector runCodes, SEXP customGroups,
              SEXP customMemberships, int threads, bool verbose) {
  try {
    CEnsembleEngineImpl engine;
    engine.SetThreadCount(threads);
    FeedCases(engine, values, labels);
    const bool custom = !Rf_isNull(customGroups);
    CEnsembleParameters parameters;
    parameters.minGroups = minGroups;
    parameters.maxGroups = maxGroups;
    parameters.customEnsemble = custom;
    parameters.randomSeed = seed;
    parameters.showSortedDeviations = sortedDeviations;
    parameters.tabulateAllSolutions = tabulateAll;
    engine.SetParameters(parameters);
    for (R_xlen_t r = 0; r < runKinds.size(); ++r) {
      if (static_cast<EEnsembleRunKind>(runKinds[r]) == EEnsembleRunKind::kKMeans)
        engine.AddKMeansRun(runGroups[r], runCodes[r]);
      else
        engine.AddHierarchicalRun(runGroups[r], runCodes[r]);
    }
    if (custom) {
      engine.SetCustomEnsembleInfo(IntVector(IntegerVector(customGroups)));
      const IntegerMatrix ids(customMemberships);
      for (int32_t i = 0; i < ids.nrow(); ++i) {
        TVector<int32_t> row(ids.ncol());
        for (int32_t s = 0; s < ids.ncol(); ++s) row[s] = ids(i, s);
        engine.AddCustomEnsembleCase(i + 1, row);
      }
    }
    CRWindow window(verbose);
    Estimate(engine, window);

    int32_t numSolutions = 0;
    TVector<int32_t> solutionGroups, ensembleCases, memberships;
    engine.GetEnsembleInfo(numSolutions, solutionGroups, ensembleCases, memberships);
    IntegerMatrix ensemble(ensembleCases.Size(), numSolutions);
    for (int32_t i = 0; i < ensembleCases.Size(); ++i)
      for (int32_t s = 0; s < numSolutions; ++s) ensemble(i, s) = memberships[i * numSolutions + s] + 1;
    IntegerVector groups(solutionGroups.Data(), solutionGroups.Data() + solutionGroups.Size());

    List solutions = CollectSolutions(engine, minGroups, maxGroups);
    for (R_xlen_t s = 0; s < solutions.size(); ++s) {
      List solution = solutions[s];
      solution["reproducibility"] = engine.ConsensusReproducibility(Rcpp::as<int32_t>(solution["k"]));
      solutions[s] = solution;
    }
    return List::create(Rcpp::Named("report") = ToUtf8(window.Report()),
                        Rcpp::Named("seed") = engine.SeedUsed(),
                        Rcpp::Named("solutions") = solutions,
                        Rcpp::Named("ensemble_groups") = groups,
                        Rcpp::Named("ensemble") = ensemble);
  } catch (const CBasicException& e) {
    Fail(e.Message());
  }
}
