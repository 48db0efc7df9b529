#pragma once
// CDeliverable: everything an analyst receives from one run, gathered once
// for the workbook (results.xlsx) and the page (report.html), which zolv and
// the Python module write from the same figures.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/output/result_files.h"
#include "cli/output/segment_profiles.h"
#include "cli/output/summary_table.h"
#include "hierarchical/merge_sequence.h"

struct CDeliverable {
  std::string engine;       // "kmeans", "hierarchical" or "ensemble"
  std::string dataFile;     // as given
  int32_t casesUsed = 0;
  int32_t casesDropped = 0;
  std::string preparation;  // in words ("z-scores (...)")
  // Every parameter of the run by its option name, in the order shown.
  std::vector<std::pair<std::string, std::string>> parameters;
  std::vector<std::string> labels;      // the variables analysed
  std::string idName = "case";          // the header of the case label column
  std::vector<std::string> caseLabels;  // per case analysed, in input order
  std::vector<CSolutionResult> solutions;  // ascending k; means on the analysed scale
  CSummary summary;
  CProfiles profiles;
  std::vector<CReplicationRecord> replications;  // k-means
  std::vector<CMergeStep> merges;                // hierarchical: down to one cluster
  std::string report;                            // the engine's report, UTF-8
};
