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

#include "cli/output/replication_records.h"
#include "cli/output/result_files.h"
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

// The values of a column-major matrix, row by row.
std::vector<double> RowMajor(const NumericMatrix& values) {
  std::vector<double> rows(static_cast<size_t>(values.nrow()) * static_cast<size_t>(values.ncol()));
  for (int32_t i = 0; i < values.nrow(); ++i)
    for (int32_t v = 0; v < values.ncol(); ++v)
      rows[static_cast<size_t>(i) * static_cast<size_t>(values.ncol()) + static_cast<size_t>(v)] = values(i, v);
  return rows;
}

// Sets the engine's thread count and hands it the labels and the rows of
// values as cases 1..N.
template <typename Engine>
void FeedCases(Engine& engine, int threads, const NumericMatrix& values, const Rcpp::CharacterVector& labels) {
  engine.SetThreadCount(threads);
  engine.SetVariableLabels(WideLabels(labels));
  engine.ReserveCases(values.nrow(), values.ncol());
  for (int32_t i = 0; i < values.nrow(); ++i) engine.AddCase(i + 1, RowValues(values, i));
}

// The parameters that every engine has; the others keep their defaults.
template <typename Parameters>
Parameters CommonParameters(int minGroups, int maxGroups, bool sortedDeviations, bool tabulateAll) {
  Parameters parameters;
  parameters.minGroups = minGroups;
  parameters.maxGroups = maxGroups;
  parameters.showSortedDeviations = sortedDeviations;
  parameters.tabulateAllSolutions = tabulateAll;
  return parameters;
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
List SolutionList(const Engine& engine, int32_t minGroups, int32_t maxGroups) {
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
// k x V matrix per number of groups from minGroups; keepLowestSS: zolv's
// --keep lowest-ss.
// [[Rcpp::export(.orvane_kmeans)]]
List KMeans(NumericMatrix values, Rcpp::CharacterVector labels, int minGroups, int maxGroups,
            int replications, int iterations, int minGroupSize, double outlierDistance, int start,
            int seed, bool sortedDeviations, bool tabulateAll, SEXP userStarts, SEXP userMeans,
            bool keepLowestSS, int threads, bool verbose) {
  try {
    CKMeansEngineImpl engine;
    FeedCases(engine, threads, values, labels);
    auto parameters = CommonParameters<CKMeansParameters>(minGroups, maxGroups, sortedDeviations, tabulateAll);
    parameters.numReplications = replications;
    parameters.maxIterations = iterations;
    parameters.minGroupSize = minGroupSize;
    parameters.outlierDistance = outlierDistance;
    parameters.startStrategy = start;
    parameters.randomSeed = seed;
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

    // The replications as zolv reads them (cli/output/replication_records):
    // one record each, the ranking figures of the kept solutions and the
    // warnings; with keepLowestSS the kept solutions are replaced as zolv's
    // --keep lowest-ss replaces them.
    std::vector<CSolutionResult> kept = CollectSolutions(engine.EstimatedRange(), engine);
    const std::vector<double> rows = RowMajor(values);
    const CReplicationReading reading =
        ReadReplications(engine, CCaseValues(rows.data(), values.nrow(), values.ncol()), minGroupSize,
                         iterations, keepLowestSS, kept, threads);
    const int32_t numReplications = engine.NumReplications();
    List solutions;
    for (size_t s = 0; s < kept.size(); ++s) {
      const CSolutionResult& solution = kept[s];
      const CReplicationFigures& figures = reading.figures[s];
      const int32_t k = solution.k;
      NumericMatrix means(k, values.ncol());
      for (int32_t g = 0; g < k; ++g)
        for (int32_t v = 0; v < values.ncol(); ++v) means(g, v) = solution.means[g * values.ncol() + v];
      List item = List::create(
          Rcpp::Named("k") = k, Rcpp::Named("means") = means,
          Rcpp::Named("memberships") = Memberships(solution.memberships),
          Rcpp::Named("reproducibility") = std::isnan(figures.reproducibility) ? NA_REAL : figures.reproducibility,
          Rcpp::Named("agreeing") = figures.agreeing < 0 ? NA_INTEGER : figures.agreeing,
          Rcpp::Named("replications") = figures.replications,
          Rcpp::Named("lowest_within_ss") = figures.lowestWithinSS,
          Rcpp::Named("identical") = figures.identicalStarts);
      if (numReplications > 1) {
        NumericMatrix pairwise(numReplications, numReplications);
        for (int32_t a = 0; a < numReplications; ++a)
          for (int32_t b = 0; b < numReplications; ++b)
            pairwise(a, b) = a == b ? 1.0 : engine.PairwiseAgreement(k, a, b);
        item["pairwise"] = pairwise;
      }
      solutions.push_back(item);
    }
    const size_t count = reading.records.size();
    IntegerVector recordK(count), replication(count), passes(count);
    Rcpp::CharacterVector start(count);
    Rcpp::LogicalVector capped(count), keptFlag(count);
    NumericVector within(count), score(count);
    for (size_t i = 0; i < count; ++i) {
      const CReplicationRecord& r = reading.records[i];
      recordK[i] = r.k;
      replication[i] = r.replication;
      start[i] = r.start;
      passes[i] = r.iterations;
      capped[i] = r.capped;
      within[i] = r.withinSS;
      score[i] = std::isnan(r.score) ? NA_REAL : r.score;
      keptFlag[i] = r.kept;
    }
    Rcpp::DataFrame records = Rcpp::DataFrame::create(
        Rcpp::Named("k") = recordK, Rcpp::Named("replication") = replication, Rcpp::Named("start") = start,
        Rcpp::Named("iterations") = passes, Rcpp::Named("capped") = capped, Rcpp::Named("within_ss") = within,
        Rcpp::Named("score") = score, Rcpp::Named("kept") = keptFlag,
        Rcpp::Named("stringsAsFactors") = false);
    Rcpp::CharacterVector warnings;
    for (const std::string& w : reading.warnings) warnings.push_back(w);
    return List::create(Rcpp::Named("report") = ToUtf8(window.Report()),
                        Rcpp::Named("seed") = engine.SeedUsed(), Rcpp::Named("solutions") = solutions,
                        Rcpp::Named("records") = records, Rcpp::Named("warnings") = warnings);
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
    FeedCases(engine, threads, values, labels);
    auto parameters = CommonParameters<CHierarchicalParameters>(minGroups, maxGroups, sortedDeviations, tabulateAll);
    parameters.linkage = linkage;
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
                        Rcpp::Named("solutions") = SolutionList(engine, minGroups, maxGroups),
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
    FeedCases(engine, threads, values, labels);
    const bool custom = !Rf_isNull(customGroups);
    auto parameters = CommonParameters<CEnsembleParameters>(minGroups, maxGroups, sortedDeviations, tabulateAll);
    parameters.customEnsemble = custom;
    parameters.randomSeed = seed;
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

    List solutions = SolutionList(engine, minGroups, maxGroups);
    for (R_xlen_t s = 0; s < solutions.size(); ++s) {
      List solution = solutions[s];
      const int32_t k = Rcpp::as<int32_t>(solution["k"]);
      solution["reproducibility"] = engine.ConsensusReproducibility(k);
      // The replications of the first clustering step, which its
      // reproducibility ranks (the lite runner's starts 0, 1, 2).
      static const char* const kStepStarts[] = {"distance", "hierarchical", "density"};
      Rcpp::CharacterVector start;
      NumericVector score, within;
      Rcpp::LogicalVector chosen;
      for (const CConsensusReplication& step : engine.ConsensusReplications(k)) {
        start.push_back(kStepStarts[step.start]);
        score.push_back(step.score);
        within.push_back(step.withinSS);
        chosen.push_back(step.chosen);
      }
      solution["steps"] = List::create(Rcpp::Named("start") = start, Rcpp::Named("score") = score,
                                       Rcpp::Named("within_ss") = within, Rcpp::Named("kept") = chosen);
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
