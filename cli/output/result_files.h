#pragma once
// The solutions of one estimation as zolv writes them, and their CSV files:
// memberships.csv, means.csv and, for the ensemble, ensemble.csv.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/output/staged_files.h"
#include "hierarchical/merge_sequence.h"
#include "model/results.h"

// Every name a run may write into the output directory. Before the
// estimation, zolv refuses a run whose inputs or report have one of these
// names there.
inline const std::vector<std::string> kResultFileNames = {
    "memberships.csv", "means.csv", "ensemble.csv", "summary.csv", "model.json", "merges.csv",
    "replications.csv", "treecut.csv", "profiles.csv", "profile_tests.csv", "results.xlsx",
    "report.html"};

struct CSolutionResult {
  int32_t k = 0;
  TVector<double> means;          // k x V, group-major
  TVector<int32_t> memberships;   // per case: 0-based group, -1 unassigned
};

struct CEnsembleResult {
  std::vector<int32_t> solutionGroups;   // number of groups per ensemble solution
  std::vector<std::vector<int32_t>> ids; // per case: its 0-based group in each solution
};

// How an engine ranked the replications of one kept solution: the k-means
// replications, or the ensemble's first consensus step (no agreeing count).
struct CReplicationFigures {
  int32_t k = 0;
  double reproducibility = 0.0;  // the kept replication's average agreement, as the report
                                 // shows it; NaN when nothing was ranked (one replication)
  int32_t agreeing = 0;          // replications with agreement 1.0 with the kept one, itself
                                 // included; -1 when the agreement is undefined (one group)
  int32_t replications = 0;      // 0: the agreeing count does not apply
  // k-means: the lowest within-group sum of squares of any replication (NaN
  // where it does not apply), and whether every replication began from the
  // same deterministic start and ended identical, so that their agreement
  // says nothing about reproducibility.
  double lowestWithinSS = std::nan("");
  bool identicalStarts = false;
};

// One k-means replication of one number of groups, as replications.csv lists it.
struct CReplicationRecord {
  int32_t k = 0;
  int32_t replication = 0;  // 1-based, as the report numbers them
  std::string start;        // the start method's option name ("distance", "user-case")
  int32_t iterations = 0;   // the passes the report shows; -1 unknown (with capped)
  bool capped = false;      // stopped at --iterations without converging
  double withinSS = 0.0;    // on the data as analysed, over its assigned cases
  int32_t smallest = 0;     // its smallest group
  double score = std::nan("");  // its average agreement with the others; NaN with one replication
  bool kept = false;
};

struct CEstimationResults {
  std::vector<std::string> labels;    // UTF-8 variable labels
  std::string idName = "case";        // the header of the first column of the case files
  std::vector<std::string> caseLabels;  // the cases at estimation, in input order
  // Every case of the data file, in file order, with its index among the
  // cases at estimation or -1 for a case left out (its fields stay empty in
  // memberships.csv). Empty: the cases at estimation are all there is.
  std::vector<std::string> fileCaseLabels;
  std::vector<int32_t> fileCaseIndex;
  std::vector<CReplicationFigures> replicationFigures;  // k-means and ensemble, ascending k
  bool hasMerges = false;         // hierarchical: the agglomeration's merges
  std::vector<CMergeStep> merges;  // down to one cluster
  // hierarchical: the plain tree cut of each solution's k (memberships only,
  // 0-based clusters), in the order of solutions
  std::vector<CSolutionResult> treeCuts;
  std::vector<CReplicationRecord> replicationRecords;  // k-means: ascending k, then replication
  std::vector<std::string> warnings;  // for standard error once the run completed
  bool keptLowestSS = false;  // --keep lowest-ss replaced the engine's kept solutions
  bool hasSeed = false;  // whether the engine drew random numbers
  int32_t seedUsed = 0;  // the effective seed of the estimation
  std::vector<CSolutionResult> solutions;  // ascending k, only those held
  bool hasEnsemble = false;
  CEnsembleResult ensemble;
};

// Reads every solution that engine holds within range through GetGroups.
template <typename Engine>
std::vector<CSolutionResult> CollectSolutions(const CSolutionRange& range, const Engine& engine) {
  std::vector<CSolutionResult> solutions;
  for (int64_t k = range.Min(); k <= range.Max(); ++k) {
    const int32_t groups = static_cast<int32_t>(k);
    if (!engine.HoldsSolution(groups)) continue;
    CGroupsResult result = GetGroups(range, engine, groups);
    solutions.push_back({groups, std::move(result.groupVariables), std::move(result.memberships)});
  }
  return solutions;
}

// memberships.csv: "ID,k2,k3,..." (ID the data's id column, or "case") then
// one row per case with its label, 1-based groups, 0
// for an unassigned case; a case left out of the analysis has empty fields.
// The rows are formatted in parts on threads threads (0: every core). With
// solutions given, their memberships are written instead of the results'
// (treecut.csv: the same layout for the hierarchical tree cuts).
std::string FormatMemberships(const CEstimationResults& results, int32_t threads = 1,
                              const std::vector<CSolutionResult>* solutions = nullptr);
// means.csv: "k,group,size,<labels>" then one row per group of every
// solution, the means printed so that they read back to the same doubles.
std::string FormatMeans(const CEstimationResults& results);
// ensemble.csv: "ID,s1:<groups>,s2:<groups>,..." then one row per case (its
// label) with its 1-based group in every ensemble solution.
std::string FormatEnsemble(const CEstimationResults& results);

// replications.csv: "groups,replication,start,iterations,capped,within_ss,score,kept",
// one row per replication; capped and kept 0 or 1, score empty where nothing
// was ranked.
std::string FormatReplications(const std::vector<CReplicationRecord>& records);

// Stages every result file of results, and the further named files of more,
// in files and commits them: all of them appear in the output directory, or
// none. beforeSwitch goes to CStagedFiles::Commit.
void WriteResultFiles(CStagedFiles& files, const CEstimationResults& results,
                      const std::vector<std::pair<std::string, std::string>>& more = {},
                      int32_t threads = 1, const std::function<void()>& beforeSwitch = nullptr);
