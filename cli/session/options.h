#pragma once
// The command line of zolv: one subcommand per engine, the data file, and
// every engine parameter as a long option with a documented default.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/data/data_preparation.h"
#include "cli/data/data_set.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/start_strategy.h"

enum class ECommand { kKMeans, kHierarchical, kEnsemble, kAssign };

// One base run of the ensemble, as --kmeans-run K:START or --hierarchical-run K:LINKAGE.
struct CEnsembleRunOption {
  bool kmeans = true;
  int32_t groups = 0;
  int32_t start = orvane::SS_DISTANCE;     // k-means runs
  int32_t linkage = orvane::LM_SINGLE;   // hierarchical runs
};

struct COptions {
  ECommand command = ECommand::kKMeans;
  std::string dataFile;
  CDataSetOptions data;
  bool missingGiven = false;  // --missing was on the command line (assign: else the model's rule)
  EStandardize standardize = EStandardize::kNone;
  std::string modelFile;   // assign: the model.json to assign by
  int32_t assignGroups = 0;  // assign --k: the one number of groups; 0: every one in the model

  int32_t minGroups = 2;
  int32_t maxGroups = 6;
  int32_t replications = 10;
  int32_t iterations = 100;
  int32_t minGroupSize = 1;
  double outlierDistance = 0.0;
  int32_t start = orvane::SS_DISTANCE;
  int32_t seed = 1;
  int32_t linkage = orvane::LM_AVERAGE;
  bool sortedDeviations = false;
  bool tabulateAll = false;
  // --keep: the engine's most reproducible replication (false), or the one
  // with the lowest within-group sum of squares (true).
  bool keepLowestSS = false;
  std::string userStarts;
  std::string userMeans;
  std::vector<CEnsembleRunOption> runs;  // in command-line order
  std::string customEnsemble;
  // No base run or custom ensemble was given: runs holds the default ensemble.
  bool defaultEnsemble = false;

  std::string reportFile;  // empty: standard output
  std::string outDir;      // empty: no result files
  bool progress = false;
  bool quiet = false;
  int32_t threads = 0;       // 0: every core
  int32_t cancelAtPoll = 0;  // hidden test aid: cancel at this 1-based poll

  // Not an option: the text that standard output shows before the report,
  // written when the estimation starts (after every side file was read).
  std::string preamble;
  // Not an option: where the report goes (the staged --report FILE, owned by
  // main); null for standard output.
  std::FILE* reportStream = nullptr;
  // Not an option: when set, also receives the engine's report (UTF-8) for
  // the page of --out.
  std::string* reportCopy = nullptr;
};

// The default ensemble for minGroups..maxGroups: k-means runs for every k of
// the range and one more, each from the distance, hierarchical and density
// starts, then average-linkage runs for the same numbers of groups.
std::vector<CEnsembleRunOption> DefaultEnsembleRuns(int32_t minGroups, int32_t maxGroups);

// The option value of a start strategy or linkage code ("distance", "average").
std::string StartName(int32_t start);
std::string LinkageName(int32_t linkage);

// Parses the command line. Answers nothing when it printed help (exit
// status 0); raises CInputError for bad usage.
std::optional<COptions> ParseCommandLine(int argc, const char* const* argv);
