// zolv: the command-line host of the Orvane engines.
//
// Exit status: 0 success, 1 the engine failed, 2 bad usage or bad input,
// 130 cancelled with Ctrl-C. Every failure is turned into a message and a
// status in main() alone.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#include <system_error>

#include "cli/session/cancel_signal.h"
#include "cli/session/assign_command.h"
#include "cli/session/commands.h"
#include "cli/data/data_preparation.h"
#include "cli/data/data_set.h"
#include "cli/input/csv_reader.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/output/merges_file.h"
#include "cli/output/model_file.h"
#include "cli/session/options.h"
#include "cli/output/run_paths.h"
#include "cli/output/profile_columns.h"
#include "cli/output/report_page.h"
#include "cli/output/workbook_file.h"
#include "cli/output/result_files.h"
#include "cli/session/run_preamble.h"
#include "cli/session/standard_output.h"
#include "cli/output/staged_files.h"
#include "cli/output/staged_report.h"
#include "cli/output/summary_table.h"
#include "cli/input/utf8.h"
#include "foundation/basic_exception.h"
#include "foundation/error_codes.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitEngineFailure = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitCancelled = 130;

// The engines' own words for an allocation that failed.
const std::string kOutOfMemory = ToUtf8(kOutOfMemoryMessage);

// Writes "zolv: message" to standard error, with nothing in it that a
// terminal would act on.
void Complain(const std::string& message) {
  std::fflush(stdout);
  const std::string line = "zolv: " + EscapeControls(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// What the workbook and the page show of the run; its parameters as
// model.json records them.
CDeliverable GatherDeliverable(const COptions& options, const CDataSet& data, const CPreparation& preparation,
                               const CEstimationResults& results, const CSummary& summary,
                               const std::string& model) {
  CDeliverable d;
  switch (options.command) {
    case ECommand::kKMeans: d.engine = "kmeans"; break;
    case ECommand::kHierarchical: d.engine = "hierarchical"; break;
    case ECommand::kEnsemble:
    case ECommand::kAssign: d.engine = "ensemble"; break;
  }
  d.dataFile = data.File();
  d.casesUsed = data.NumCases();
  d.casesDropped = static_cast<int32_t>(data.DroppedCaseLabels().size());
  d.preparation = PreparationWords(preparation.method);
  const nlohmann::json parameters = nlohmann::json::parse(model)["parameters"];
  for (const auto& [name, value] : parameters.items())
    d.parameters.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
  if (results.hasSeed) d.parameters.emplace_back("seed used", std::to_string(results.seedUsed));
  d.labels = results.labels;
  d.idName = results.idName;
  d.caseLabels = results.caseLabels;
  d.solutions = results.solutions;
  d.summary = summary;
  d.replications = results.replicationRecords;
  d.merges = results.merges;
  return d;
}

// Whether the first row, taken as the header, holds numbers only: the file
// may lack a header, its first case then taken for the column names.
bool HeaderIsAllNumbers(const CDataSet& data) {
  for (const std::string& label : data.Labels())
    if (!TryParseNumber(label, '.')) return false;
  return data.IdLabel().empty() || TryParseNumber(data.IdLabel(), '.').has_value();
}

int Run(int argc, char** argv) {
  const std::optional<COptions> parsed = ParseCommandLine(argc, argv);
  if (!parsed) return kExitSuccess;
  COptions options = *parsed;
  CheckRunPaths(options);
  if (options.command == ECommand::kAssign) {
    RunAssign(options);
    return kExitSuccess;
  }

  // The file's digest goes into model.json alone.
  options.data.digest = !options.outDir.empty();
  CDataSet data = CDataSet::Open(options.dataFile, options.data, options.threads);
  if (HeaderIsAllNumbers(data))
    Complain("warning: " + options.dataFile + ": every column name of the header (line 1) is a "
             "number; it is taken as the header, not as a case (is the header row missing?)");
  // The output directory is made now, before the estimation, so that one
  // that cannot be made costs no estimation; it goes again if no file lands.
  std::optional<CStagedFiles> files;
  if (!options.outDir.empty()) files.emplace(options.outDir, kResultFileNames);
  std::optional<CStagedReport> report;
  if (!options.reportFile.empty()) {
    report.emplace(options.reportFile);
    options.reportStream = report->Stream();
  }
  ReportDroppedCases(data);
  ReportFilledInValues(data);
  for (const std::string& note : data.Notes()) Complain(note);
  // The profiles describe the columns as read, before any rescaling.
  std::vector<CProfileColumn> profileColumns;
  if (files) profileColumns = ProfileColumns(data);
  const CPreparation preparation = ComputePreparation(data, options.standardize, options.threads);
  if (options.standardize == EStandardize::kNone) {
    if (const std::optional<std::string> warning = ScaleWarning(data, options.threads))
      Complain(*warning);
  } else {
    data.Rescale(preparation.center, preparation.scale, options.threads);
  }

  CEstimationResults results;
  results.labels = data.Labels();
  results.idName = data.IdName();
  results.caseLabels = data.CaseLabels();
  if (!data.DroppedCaseLabels().empty()) {
    results.fileCaseLabels = data.FileCaseLabels();
    results.fileCaseIndex = data.FileCaseIndex();
  }
  options.preamble = FormatPreamble(data, preparation, options);
  std::string reportText;
  if (files) options.reportCopy = &reportText;

  bool completed = false;
  switch (options.command) {
    case ECommand::kKMeans: completed = RunKMeans(options, data, results); break;
    case ECommand::kHierarchical: completed = RunHierarchical(options, data, results); break;
    case ECommand::kEnsemble: completed = RunEnsemble(options, data, results); break;
    case ECommand::kAssign: break;
  }
  if (!completed) return kExitCancelled;
  // A Ctrl-C after the engine's last poll still cancels the run: until the
  // result files are switched into place, nothing of it is kept.
  CheckCancel("finishing the estimation");
  // A run that estimated nothing has no result to write or summarise.
  if (results.solutions.empty())
    throw CBasicException(L"No solution was estimated for " + std::to_wstring(options.minGroups) +
                              L".." + std::to_wstring(options.maxGroups) + L" groups from " +
                              std::to_wstring(data.NumCases()) +
                              (data.NumCases() == 1 ? L" case" : L" cases") + L"; nothing was written.",
                          E_FAIL);

  for (const std::string& warning : results.warnings) Complain(warning);
  const CSummary summary = MakeSummary(data, results, options.threads);
  CheckCancel("writing the summary");
  WriteStandardOutput(FormatSummaryTable(summary));
  if (files) {
    std::vector<std::pair<std::string, std::string>> more;
    more.emplace_back("summary.csv", FormatSummaryCsv(summary));
    const std::string model = FormatModel(options, data, preparation, results);
    more.emplace_back("model.json", model);
    if (results.hasMerges) more.emplace_back("merges.csv", FormatMerges(results.merges));
    CDeliverable deliverable = GatherDeliverable(options, data, preparation, results, summary, model);
    deliverable.profiles = MakeProfiles(std::move(profileColumns), results.solutions);
    deliverable.report = std::move(reportText);
    more.emplace_back("profiles.csv", FormatProfiles(deliverable.profiles));
    more.emplace_back("profile_tests.csv", FormatProfileTests(deliverable.profiles));
    more.emplace_back("results.xlsx", FormatWorkbook(deliverable));
    more.emplace_back("report.html", FormatReportPage(deliverable));
    WriteResultFiles(*files, results, more, options.threads, [&] {
      CheckCancel("writing the result files");
      if (report) report->Finish();
    });
  } else {
    CheckCancel("writing the report");
  }
  if (report) report->Commit();
  return kExitSuccess;
}


}  // namespace

int main(int argc, char** argv) {
  InstallCancelHandler();
  // A reader that goes away (`zolv ... | head`) makes the next write fail
  // with EPIPE instead of killing zolv, so that the run ends as a failed
  // write, its staging directory removed.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const CCancelledError& e) {
    Complain(e.what());
    return kExitCancelled;
  } catch (const CInputError& e) {
    Complain(e.what());
    return kExitBadInput;
  } catch (const CBasicException& e) {
    // The containers' own text for a failed allocation gives way to the one
    // message; a refusal that names what it needed keeps its message.
    Complain(e.Code() == E_OUTOFMEMORY && e.Message().find(L" bytes") == std::wstring::npos
                 ? std::string(kOutOfMemory)
                 : ToUtf8(e.Message()));
    return kExitEngineFailure;
  } catch (const std::bad_alloc&) {
    Complain(kOutOfMemory);
    return kExitEngineFailure;
  } catch (const std::length_error&) {  // a size beyond what any allocation can give
    Complain(kOutOfMemory);
    return kExitEngineFailure;
  } catch (const std::system_error& e) {
    // A worker thread that cannot be started lacks the memory of its stack.
    Complain(e.code() == std::errc::resource_unavailable_try_again ? std::string(kOutOfMemory) : e.what());
    return kExitEngineFailure;
  } catch (const std::exception& e) {
    Complain(e.what());
    return kExitEngineFailure;
  }
}
