// orvane._core: the three engines for the orvane package. Each estimation
// function takes cases already checked and converted by the package (a C
// order N x V array of doubles, N int32 case numbers, V labels) and the
// engine's parameters as the engine codes, runs the estimation with the GIL
// released, and answers a dict of plain values and numpy arrays that the
// package turns into its result object. Engine failures raise
// orvane.EngineError; a callback's exception or Ctrl-C cancels the
// estimation at its next poll and is raised afterwards.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ensemble/ensemble_engine_impl.h"
#include "foundation/basic_exception.h"
#include "hierarchical/hierarchical_engine_impl.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/kmeans_engine_impl.h"
#include "kmeans/start_strategy.h"
#include "model/case_membership.h"
#include "model/nearest_mean.h"
#include "python/deliverables.h"
#include "python/engine_io.h"
#include "python/python_window.h"

namespace py = pybind11;

namespace {

// Runs engine.Estimate with the GIL released and raises what the run left
// pending: the callback's exception, KeyboardInterrupt, or the engine's error.
template <typename Engine>
void Estimate(Engine& engine, CPythonWindow& window) {
  std::wstring errorText;
  int32_t answer = 0;
  {
    py::gil_scoped_release release;
    answer = engine.Estimate(&window, errorText);
  }
  window.RaisePending();
  if (answer < 0) RaiseEngineError(errorText, answer);
  if (answer != 0) {
    // A cancel answers only a pending callback error or interrupt, both raised above.
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
}

py::dict KMeans(const CValueArray& values, const CIntArray& caseNumbers,
                const std::vector<std::wstring>& labels, int32_t minGroups, int32_t maxGroups,
                int32_t replications, int32_t iterations, int32_t minGroupSize,
                double outlierDistance, int32_t start, int32_t seed, bool sortedDeviations,
                bool tabulateAll, std::optional<CIntArray> userStarts,
                std::optional<std::vector<CValueArray>> userMeans, int32_t threads,
                py::object onMessage, bool keepLowestSS) {
  CKMeansEngineImpl engine;
  engine.SetThreadCount(threads);
  FeedCases(engine, values, caseNumbers, labels);
  engine.SetParameters({.minGroups = minGroups,
                        .maxGroups = maxGroups,
                        .numReplications = replications,
                        .maxIterations = iterations,
                        .minGroupSize = minGroupSize,
                        .outlierDistance = outlierDistance,
                        .startStrategy = start,
                        .randomSeed = seed,
                        .showSortedDeviations = sortedDeviations,
                        .tabulateAllSolutions = tabulateAll});
  if (userStarts) {
    const auto starts = userStarts->unchecked<2>();
    const auto numbers = caseNumbers.unchecked<1>();
    for (py::ssize_t i = 0; i < starts.shape(0); ++i) {
      std::vector<int32_t> groups(static_cast<size_t>(starts.shape(1)));
      for (py::ssize_t j = 0; j < starts.shape(1); ++j) groups[static_cast<size_t>(j)] = starts(i, j);
      engine.AddUserStartCase(CCaseMembership(numbers(i), minGroups, maxGroups, groups));
    }
  }
  if (userMeans)
    for (size_t i = 0; i < userMeans->size(); ++i)
      engine.AddUserGroupMeans(minGroups + static_cast<int32_t>(i), GroupRecords((*userMeans)[i]));

  CPythonWindow window(std::move(onMessage));
  Estimate(engine, window);

  py::list solutions = CollectSolutions(engine, minGroups, maxGroups);
  const int32_t numReplications = engine.NumReplications();
  for (py::handle item : solutions) {
    py::dict solution = py::reinterpret_borrow<py::dict>(item);
    const int32_t k = solution["k"].cast<int32_t>();
    solution["chosen"] = engine.ChosenReplication(k);
    // The agreements themselves; the ranking's jittered scores stay in the report.
    const std::vector<double> scores = engine.ReplicationAgreements(k);
    if (scores.empty()) continue;
    solution["scores"] = py::array_t<double>(static_cast<py::ssize_t>(scores.size()), scores.data());
    py::array_t<double> pairwise({static_cast<py::ssize_t>(numReplications),
                                  static_cast<py::ssize_t>(numReplications)});
    auto cells = pairwise.mutable_unchecked<2>();
    for (int32_t a = 0; a < numReplications; ++a)
      for (int32_t b = 0; b < numReplications; ++b)
        cells(a, b) = a == b ? 1.0 : engine.PairwiseAgreement(k, a, b);
    solution["pairwise"] = pairwise;
  }
  py::dict result;
  result["warnings"] = AddKMeansReplications(engine, values, minGroupSize, iterations, keepLowestSS, solutions);
  result["report"] = window.Report();
  result["seed"] = engine.SeedUsed();
  result["solutions"] = solutions;
  return result;
}

// The merge sequence of a finished hierarchical estimation, computed when it
// is first asked for (it costs another agglomeration), with the GIL released.
struct CMergeSource {
  std::shared_ptr<const CHierarchicalEngineImpl> engine;

  // scipy's linkage matrix: one row per merge, the two cluster ids, the
  // distance and the size of the new cluster.
  py::array_t<double> Merges() const {
    std::vector<CMergeStep> steps;
    {
      py::gil_scoped_release release;
      steps = engine->MergeSequence();
    }
    py::array_t<double> merges({static_cast<py::ssize_t>(steps.size()), py::ssize_t{4}});
    auto rows = merges.mutable_unchecked<2>();
    for (size_t i = 0; i < steps.size(); ++i) {
      const py::ssize_t r = static_cast<py::ssize_t>(i);
      rows(r, 0) = steps[i].first;
      rows(r, 1) = steps[i].second;
      rows(r, 2) = steps[i].distance;
      rows(r, 3) = steps[i].size;
    }
    return merges;
  }
};

py::dict Hierarchical(const CValueArray& values, const CIntArray& caseNumbers,
                      const std::vector<std::wstring>& labels, int32_t minGroups,
                      int32_t maxGroups, int32_t linkage, bool sortedDeviations, bool tabulateAll,
                      int32_t threads, py::object onMessage) {
  auto engine = std::make_shared<CHierarchicalEngineImpl>();
  engine->SetThreadCount(threads);
  FeedCases(*engine, values, caseNumbers, labels);
  engine->SetParameters({.minGroups = minGroups,
                         .maxGroups = maxGroups,
                         .linkage = linkage,
                         .showSortedDeviations = sortedDeviations,
                         .tabulateAllSolutions = tabulateAll});

  CPythonWindow window(std::move(onMessage));
  Estimate(*engine, window);

  py::dict result;
  result["report"] = window.Report();
  py::list solutions = CollectSolutions(*engine, minGroups, maxGroups);
  // The plain tree cut of every solution, the clusters as merged.
  for (py::handle item : solutions) {
    py::dict solution = py::reinterpret_borrow<py::dict>(item);
    const TVector<int32_t> cut = engine->SolutionTreeMemberships(solution["k"].cast<int32_t>());
    solution["tree_memberships"] = py::array_t<int32_t>(static_cast<py::ssize_t>(cut.Size()), cut.Data());
  }
  result["solutions"] = solutions;
  result["merges"] = CMergeSource{std::move(engine)};
  return result;
}

// runs: (kind, k, code) per base run, kind 0 k-means (code: start strategy)
// or 1 hierarchical (code: linkage), in ensemble order. custom: the number of
// groups of every solution and an N x S array of 1-based groups, or nothing.
py::dict Ensemble(const CValueArray& values, const CIntArray& caseNumbers,
                  const std::vector<std::wstring>& labels, int32_t minGroups, int32_t maxGroups,
                  int32_t seed, bool sortedDeviations, bool tabulateAll,
                  const std::vector<std::tuple<int32_t, int32_t, int32_t>>& runs,
                  std::optional<std::tuple<std::vector<int32_t>, CIntArray>> custom,
                  int32_t threads, py::object onMessage) {
  CEnsembleEngineImpl engine;
  engine.SetThreadCount(threads);
  FeedCases(engine, values, caseNumbers, labels);
  engine.SetParameters({.minGroups = minGroups,
                        .maxGroups = maxGroups,
                        .customEnsemble = custom.has_value(),
                        .randomSeed = seed,
                        .showSortedDeviations = sortedDeviations,
                        .tabulateAllSolutions = tabulateAll});
  for (const auto& [kind, k, code] : runs) {
    if (static_cast<EEnsembleRunKind>(kind) == EEnsembleRunKind::kKMeans)
      engine.AddKMeansRun(k, code);
    else
      engine.AddHierarchicalRun(k, code);
  }
  if (custom) {
    const std::vector<int32_t>& groups = std::get<0>(*custom);
    TVector<int32_t> groupList(static_cast<int32_t>(groups.size()));
    for (size_t s = 0; s < groups.size(); ++s) groupList[static_cast<int32_t>(s)] = groups[s];
    engine.SetCustomEnsembleInfo(groupList);
    const auto ids = std::get<1>(*custom).unchecked<2>();
    const auto numbers = caseNumbers.unchecked<1>();
    for (py::ssize_t i = 0; i < ids.shape(0); ++i) {
      TVector<int32_t> row(static_cast<int32_t>(ids.shape(1)));
      for (py::ssize_t s = 0; s < ids.shape(1); ++s) row[static_cast<int32_t>(s)] = ids(i, s);
      engine.AddCustomEnsembleCase(numbers(i), row);
    }
  }

  CPythonWindow window(std::move(onMessage));
  Estimate(engine, window);

  int32_t numSolutions = 0;
  TVector<int32_t> solutionGroups, ensembleCases, memberships;
  engine.GetEnsembleInfo(numSolutions, solutionGroups, ensembleCases, memberships);
  py::array_t<int32_t> ensemble({static_cast<py::ssize_t>(ensembleCases.Size()),
                                 static_cast<py::ssize_t>(numSolutions)});
  auto cells = ensemble.mutable_unchecked<2>();
  for (int32_t i = 0; i < ensembleCases.Size(); ++i)
    for (int32_t s = 0; s < numSolutions; ++s) cells(i, s) = memberships[i * numSolutions + s];
  std::vector<int32_t> groups(solutionGroups.Data(), solutionGroups.Data() + solutionGroups.Size());

  py::list solutions = CollectSolutions(engine, minGroups, maxGroups);
  for (py::handle item : solutions) {
    py::dict solution = py::reinterpret_borrow<py::dict>(item);
    solution["reproducibility"] = engine.ConsensusReproducibility(solution["k"].cast<int32_t>());
    // The first consensus step's replications, as zolv's replications.csv lists them.
    py::list rows;
    for (const CConsensusReplication& r : engine.ConsensusReplications(solution["k"].cast<int32_t>()))
      rows.append(py::make_tuple(r.start == 0 ? "distance" : r.start == 1 ? "hierarchical" : "density",
                                 py::none(), py::none(), r.withinSS, r.score, r.chosen));
    solution["replications"] = rows;
  }

  py::dict result;
  result["report"] = window.Report();
  result["solutions"] = solutions;
  result["ensemble_groups"] = groups;
  result["ensemble"] = ensemble;
  return result;
}

// The nearest usable mean of every row by the hosts' one rule
// (model/nearest_mean.h), 0-based, -1 where no group is usable, and the first
// row whose distance cannot be represented (-1 when there is none; the rows
// after it are not assigned). Raises ValueError unless means is k x V with
// k >= 1 for the V columns of values and sizes has k entries (a model's
// centres may have been replaced by hand).
std::tuple<py::array_t<int32_t>, py::ssize_t> NearestGroups(const CValueArray& values,
                                                            const CValueArray& means,
                                                            const std::vector<int64_t>& sizes) {
  if (values.ndim() != 2 || means.ndim() != 2 || means.shape(0) < 1 ||
      means.shape(1) != values.shape(1))
    throw py::value_error("the group means must be a k x " + std::to_string(values.shape(1)) +
                          " array with k of at least 1, one column per variable of the cases");
  if (static_cast<py::ssize_t>(sizes.size()) != means.shape(0))
    throw py::value_error("the group means have " + std::to_string(means.shape(0)) +
                          " rows but the solution has " + std::to_string(sizes.size()) + " groups");
  const int32_t numVariables = static_cast<int32_t>(values.shape(1));
  const CNearestMean rule(std::vector<double>(means.data(), means.data() + means.size()), sizes,
                          numVariables);
  py::array_t<int32_t> nearest(values.shape(0));
  auto out = nearest.mutable_unchecked<1>();
  for (py::ssize_t i = 0; i < values.shape(0); ++i) {
    const CNearestMeanAnswer answer = rule.Assign(values.data(i, 0));
    if (!answer.representable) return {nearest, i};
    out(i) = answer.group;
  }
  return {nearest, -1};
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The Orvane engines; use the orvane package, which checks and converts the input.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const CBasicException& e) {
      try {
        RaiseEngineError(e.Message(), e.Code());
      } catch (py::error_already_set& raised) {
        raised.restore();
      }
    }
  });
  py::class_<CMergeSource>(m, "MergeSource").def("__call__", &CMergeSource::Merges);

  // The cases (values, case_numbers, labels) by position, every parameter by
  // keyword only, named as in the package's functions.
  m.def("kmeans", &KMeans, py::arg("values"), py::arg("case_numbers"), py::arg("labels"),
        py::kw_only(), py::arg("min_groups"), py::arg("max_groups"), py::arg("replications"),
        py::arg("iterations"), py::arg("min_group_size"), py::arg("outlier_distance"),
        py::arg("start"), py::arg("seed"), py::arg("sorted_deviations"),
        py::arg("tabulate_all"), py::arg("user_starts").none(true),
        py::arg("user_means").none(true), py::arg("threads"), py::arg("on_message").none(true),
        py::arg("keep_lowest_ss") = false);
  m.def("hierarchical", &Hierarchical, py::arg("values"), py::arg("case_numbers"),
        py::arg("labels"), py::kw_only(), py::arg("min_groups"), py::arg("max_groups"),
        py::arg("linkage"), py::arg("sorted_deviations"), py::arg("tabulate_all"),
        py::arg("threads"), py::arg("on_message").none(true));
  m.def("ensemble", &Ensemble, py::arg("values"), py::arg("case_numbers"), py::arg("labels"),
        py::kw_only(), py::arg("min_groups"), py::arg("max_groups"), py::arg("seed"),
        py::arg("sorted_deviations"), py::arg("tabulate_all"), py::arg("runs"),
        py::arg("custom").none(true), py::arg("threads"), py::arg("on_message").none(true));
  RegisterDeliverables(m);
  m.def("nearest_groups", &NearestGroups, py::arg("values"), py::arg("means"), py::arg("sizes"));

  // The names a caller gives the start strategies and linkages, with their
  // engine codes, from the engines' own tables.
  // The hierarchical engine also takes the centroid name of its average; an
  // ensemble's base runs take the table's names only.
  py::dict starts, runStarts, linkages, runLinkages;
  for (const orvane::CStartStrategyText& text : orvane::kStartStrategyTexts) {
    starts[text.optionName] = text.value;
    if (*text.runName != L'\0') runStarts[text.optionName] = text.value;
  }
  for (const CLinkageText& text : kLinkageTexts) {
    linkages[text.optionName] = text.value;
    if (text.value == orvane::LM_AVERAGE) linkages[kCentroidLinkageName] = text.value;
    runLinkages[text.optionName] = text.value;
  }
  m.attr("STARTS") = starts;
  m.attr("RUN_STARTS") = runStarts;
  m.attr("LINKAGES") = linkages;
  m.attr("RUN_LINKAGES") = runLinkages;
  m.attr("__version__") = ORVANE_VERSION;
}
