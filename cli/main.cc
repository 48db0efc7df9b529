// zolv: the command-line host of the Orvane engines.
//
// Exit status: 0 success, 1 the engine failed, 2 bad usage or bad input,
// 130 cancelled with Ctrl-C. Every failure is turned into a message and a
// status in main() alone.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli/commands.h"
#include "cli/data_set.h"
#include "cli/input_error.h"
#include "cli/options.h"
#include "cli/result_files.h"
#include "cli/staged_files.h"
#include "cli/utf8.h"
#include "foundation/basic_exception.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitEngineFailure = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitCancelled = 130;

int Run(int argc, char** argv) {
  const std::optional<COptions> parsed = ParseCommandLine(argc, argv);
  if (!parsed) return kExitSuccess;
  const COptions& options = *parsed;
  if (!options.outDir.empty()) CheckOutputDirectory(options.outDir);

  const CDataSet data = CDataSet::Load(options.dataFile, options.data);
  CEstimationResults results;
  results.labels = data.Labels();
  results.caseNumbers = data.CaseNumbers();

  bool completed = false;
  switch (options.command) {
    case ECommand::kKMeans: completed = RunKMeans(options, data, results); break;
    case ECommand::kHierarchical: completed = RunHierarchical(options, data, results); break;
    case ECommand::kEnsemble: completed = RunEnsemble(options, data, results); break;
  }
  if (!completed) return kExitCancelled;
  if (!options.outDir.empty()) WriteResultFiles(options.outDir, results);
  return kExitSuccess;
}

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "zolv: %s\n", message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const CInputError& e) {
    Complain(e.what());
    return kExitBadInput;
  } catch (const CBasicException& e) {
    Complain(ToUtf8(e.Message()));
    return kExitEngineFailure;
  } catch (const std::bad_alloc&) {
    Complain("out of memory");
    return kExitEngineFailure;
  } catch (const std::exception& e) {
    Complain(e.what());
    return kExitEngineFailure;
  }
}
