/*
 * Assigns the cases of a data file to the groups of a saved model and outputs the memberships.
 * RunAssign picks the solutions to apply, opens the data with the model's variables, coding and
 * handling of missing values, rescales it with the model's centre and scale, and gives a case the
 * group that CNearestMean finds for it. The group means and the scaling come from the model, not
 * from the new data. The checks along the way raise CInputError before the memberships are
 * written.
 */
#include "cli/session/assign_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/data/data_preparation.h"
#include "cli/data/data_set.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/output/model_file.h"
#include "cli/output/result_files.h"
#include "cli/session/run_preamble.h"
#include "cli/session/standard_output.h"
#include "cli/output/staged_files.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"
#include "model/nearest_mean.h"

namespace {

// Standardized values beyond this magnitude leave no distance representable.
constexpr double kLargestStandardized = 1e150;

// A value that the model's centre and scale take beyond what distances can
// hold, where the value as read lay within it, is the model's fault (a scale
// or centre zolv would not write), not the new data's: refused naming the
// model, the variable and the case.
void RefuseUnusablePreparation(const std::string& modelFile, const CModel& model, const CDataSet& data) {
  // Must run before Rescale, since it compares the values as read with what the rescaling would
  // make of them.
  const size_t numVariables = data.Labels().size();
  for (int32_t i = 0; i < data.NumCases(); ++i) {
    const double* x = data.Values(i);
    for (size_t v = 0; v < numVariables; ++v) {
      const double center = model.preparation.center[v];
      const double scale = model.preparation.scale[v];
      const double y = (x[v] - center) / scale;
      // Tests for being within the limit so that NaN is caught too: with scale 0, a value equal to
      // the centre gives 0 / 0 and is refused. A 5 with centre 0 and scale 1e-200 gives 5e200 and
      // is refused; a value read as 1e200 is passed over here and left to the distance check in
      // RunAssign.
      if (std::fabs(y) <= kLargestStandardized || std::fabs(x[v]) > kLargestStandardized) continue;
      char text[160];
      std::snprintf(text, sizeof text, " (centre %.17g, scale %.17g) takes the value %.17g of case %d to %g",
                    center, scale, x[v], data.CaseNumbers()[static_cast<size_t>(i)], y);
      throw CInputError(modelFile + ": the standardization of " + Quoted(data.Labels()[v]) + text +
                        ", beyond what distances can hold: the model's centre or scale is not usable");
    }
  }
}

}  // namespace

void RunAssign(const COptions& options) {
  const CModel model = ReadModel(options.modelFile);
  // Points into model.solutions, which stays unchanged until the function returns. An assignGroups
  // of 0 takes every solution.
  std::vector<const CModel::CSolution*> chosen;
  for (const CModel::CSolution& s : model.solutions)
    if (options.assignGroups == 0 || s.k == options.assignGroups) chosen.push_back(&s);
  if (chosen.empty())
    throw CInputError(options.modelFile + ": the model holds no solution for --k " +
                      std::to_string(options.assignGroups));

  CDataSetOptions dataOptions = options.data;
  // The columns found by their headers, in the model's order, coded as the
  // model's data was.
  dataOptions.vars = model.columns.empty() ? model.variables : model.columns;
  dataOptions.categorical.clear();
  for (const auto& [name, levels] : model.levels) dataOptions.categorical.push_back(name);
  dataOptions.levels = model.levels;
  // An explicit choice in the options wins; otherwise the model's own is used, and a name that is
  // not recognised falls back to refusing.
  if (!options.missingGiven) dataOptions.missing = MissingFromName(model.missing).value_or(EMissing::kRefuse);
  if (dataOptions.missing == EMissing::kMean) {
    if (model.means.empty())
      throw CInputError(options.modelFile + ": --missing mean, but the model holds no means (its "
                        "analysis did not fill in missing values)");
    dataOptions.means = model.means;
  }
  dataOptions.varsSource = "the model " + options.modelFile;
  dataOptions.exclude.clear();
  dataOptions.digest = false;  // no model is written
  CDataSet data = CDataSet::Open(options.dataFile, dataOptions, options.threads);
  // Compared in order as well as by name, because means, centres and scales are matched to the
  // variables by position.
  if (data.Labels() != model.variables)
    throw CInputError(options.dataFile + ": its coding gives other variables than the model's " +
                      options.modelFile + " (" + std::to_string(data.NumVariables()) + " where the model has " +
                      std::to_string(model.variables.size()) + ")");
  ReportDroppedCases(data);
  ReportFilledInValues(data);
  RefuseUnusablePreparation(options.modelFile, model, data);
  data.Rescale(model.preparation.center, model.preparation.scale, options.threads);

  const int32_t numVariables = data.NumVariables();
  CThreadPool pool(ThreadsFor(options.threads, static_cast<size_t>(data.NumCases()), 4096));
  CEstimationResults results;
  results.labels = data.Labels();
  results.idName = data.IdName();
  results.caseLabels = data.CaseLabels();
  results.fileCaseLabels = data.FileCaseLabels();
  results.fileCaseIndex = data.FileCaseIndex();
  for (const CModel::CSolution* s : chosen) {
    CSolutionResult result;
    result.k = s->k;
    result.means.Resize(s->k * numVariables);
    std::vector<double> means(static_cast<size_t>(s->k) * static_cast<size_t>(numVariables));
    for (int32_t g = 0; g < s->k; ++g)
      for (int32_t v = 0; v < numVariables; ++v) {
        const double mean = s->means[static_cast<size_t>(g)][static_cast<size_t>(v)];
        means[static_cast<size_t>(g * numVariables + v)] = mean;
        result.means[g * numVariables + v] = mean;
      }
    const CNearestMean rule(std::move(means), s->sizes, numVariables);
    if (!rule.AnyUsable())
      throw CInputError(options.modelFile + ": the solution for k " + std::to_string(s->k) +
                        " has no group with members and means, so no case can be assigned to it");
    const int32_t cases = data.NumCases();
    result.memberships.Resize(cases);
    // The cases in parts side by side; of several cases too far away, the
    // first is named, as in case order.
    const int32_t parts = std::max<int32_t>(1, std::min<int32_t>(pool.Threads() * 4, cases / 4096));
    std::vector<int32_t> tooFar(static_cast<size_t>(parts), -1);
    pool.Run(parts, [&](int32_t part) {
      // A part ends where the next begins, so a case is visited by one part; 10000 cases in 2
      // parts split at 5000. The product is taken in 64 bits because cases times parts can exceed
      // 32.
      const int32_t end = static_cast<int32_t>(static_cast<int64_t>(cases) * (part + 1) / parts);
      for (int32_t i = static_cast<int32_t>(static_cast<int64_t>(cases) * part / parts); i < end; ++i) {
        const CNearestMeanAnswer nearest = rule.Assign(data.Values(i));
        if (!nearest.representable) {
          // One slot per part, so the threads need no lock; the part stops at its first such case.
          tooFar[static_cast<size_t>(part)] = i;
          return;
        }
        result.memberships[i] = nearest.group;
      }
    });
    // Slots are in case order, so the first one filled holds the lowest such case. The throw comes
    // after the pool's run, outside the work of the parts.
    for (const int32_t i : tooFar)
      if (i >= 0)
        throw CInputError(options.dataFile + ": case " + Quoted(data.CaseLabels()[static_cast<size_t>(i)]) +
                          " lies too far from the means of the " + std::to_string(s->k) +
                          "-group solution for its distance to be represented (a value too large?)");
    results.solutions.push_back(std::move(result));
  }

  const std::string memberships = FormatMemberships(results, options.threads);
  if (options.outDir.empty()) {
    WriteStandardOutput(memberships);
    return;
  }
  CStagedFiles files(options.outDir, kResultFileNames);
  files.Add("memberships.csv", memberships);
  files.Commit();
}
