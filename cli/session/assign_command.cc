#include "cli/session/assign_command.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <cstdio>
#include <string>

#include "cli/data/data_set.h"
#include "cli/input/input_error.h"
#include "cli/output/model_file.h"
#include "cli/output/result_files.h"
#include "cli/session/run_preamble.h"
#include "cli/output/staged_files.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"
#include "model/case.h"

namespace {

// The nearest of the usable groups, by the engines' distance; of equal
// distances the lowest group wins. A distance too large to be represented
// would make every group tie, so it raises CInputError naming file and case.
int32_t NearestGroup(const CCase& point, const TVector<CCase>& means, const std::vector<bool>& usable,
                     const std::string& file, int32_t k) {
  int32_t best = -1;
  double bestDistance = 0.0;
  for (int32_t g = 0; g < means.Size(); ++g) {
    if (!usable[static_cast<size_t>(g)]) continue;
    const double d = point.Distance(means[g]);
    if (!std::isfinite(d))
      throw CInputError(file + ": case " + std::to_string(point.CaseNumber()) +
                        " lies too far from the means of the " + std::to_string(k) +
                        "-group solution for its distance to be represented (a value too large?)");
    if (best < 0 || d < bestDistance) {
      best = g;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

void RunAssign(const COptions& options) {
  const CModel model = ReadModel(options.modelFile);
  std::vector<const CModel::CSolution*> chosen;
  for (const CModel::CSolution& s : model.solutions)
    if (options.assignGroups == 0 || s.k == options.assignGroups) chosen.push_back(&s);
  if (chosen.empty())
    throw CInputError(options.modelFile + ": the model holds no solution for --k " +
                      std::to_string(options.assignGroups));

  CDataSetOptions dataOptions = options.data;
  dataOptions.vars = model.variables;  // found by their headers, in the model's order
  dataOptions.varsSource = "the model " + options.modelFile;
  dataOptions.exclude.clear();
  dataOptions.digest = false;  // no model is written
  CDataSet data = CDataSet::Load(options.dataFile, dataOptions, options.threads);
  ReportDroppedCases(data);
  data.Rescale(model.preparation.center, model.preparation.scale, options.threads);

  const int32_t numVariables = data.NumVariables();
  CThreadPool pool(ThreadsFor(options.threads, static_cast<size_t>(data.NumCases()), 4096));
  CEstimationResults results;
  results.labels = data.Labels();
  results.caseNumbers = data.CaseNumbers();
  results.fileCaseNumbers = data.FileCaseNumbers();
  results.fileCaseIndex = data.FileCaseIndex();
  for (const CModel::CSolution* s : chosen) {
    TVector<CCase> means(s->k);
    // A group without members takes no case: its means are missing (null) or
    // the k-means engine's zero placeholder, not a centre.
    std::vector<bool> usable(static_cast<size_t>(s->k), true);
    for (int32_t g = 0; g < s->k; ++g)
      if (s->sizes[static_cast<size_t>(g)] == 0) usable[static_cast<size_t>(g)] = false;
    CSolutionResult result;
    result.k = s->k;
    result.means.Resize(s->k * numVariables);
    for (int32_t g = 0; g < s->k; ++g) {
      means[g].Reset(g, numVariables, 0.0);
      for (int32_t v = 0; v < numVariables; ++v) {
        const double mean = s->means[static_cast<size_t>(g)][static_cast<size_t>(v)];
        means[g][v] = mean;
        result.means[g * numVariables + v] = mean;
        if (!std::isfinite(mean)) usable[static_cast<size_t>(g)] = false;
      }
    }
    const int32_t cases = data.NumCases();
    result.memberships.Resize(cases);
    // The cases in parts side by side; of several cases too far away, the
    // first is named, as in case order.
    const int32_t parts = std::max<int32_t>(1, std::min<int32_t>(pool.Threads() * 4, cases / 4096));
    std::vector<std::exception_ptr> failures(static_cast<size_t>(parts));
    pool.Run(parts, [&](int32_t part) {
      TVector<double> values(numVariables);
      const int32_t end = static_cast<int32_t>(static_cast<int64_t>(cases) * (part + 1) / parts);
      for (int32_t i = static_cast<int32_t>(static_cast<int64_t>(cases) * part / parts); i < end; ++i) {
        for (int32_t v = 0; v < numVariables; ++v) values[v] = data.Values(i)[v];
        try {
          result.memberships[i] = NearestGroup(CCase(data.CaseNumbers()[static_cast<size_t>(i)], values),
                                               means, usable, options.dataFile, s->k);
        } catch (const CInputError&) {
          failures[static_cast<size_t>(part)] = std::current_exception();
          return;
        }
      }
    });
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
    results.solutions.push_back(std::move(result));
  }

  const std::string memberships = FormatMemberships(results, options.threads);
  if (options.outDir.empty()) {
    std::fwrite(memberships.data(), 1, memberships.size(), stdout);
    if (std::fflush(stdout) != 0) throw CInputError("standard output: cannot write the memberships");
    return;
  }
  CStagedFiles files(options.outDir);
  files.Add("memberships.csv", memberships);
  files.Commit();
}
