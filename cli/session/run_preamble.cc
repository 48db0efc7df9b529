/*
 * Builds the text that introduces an analysis and writes the notices about missing values.
 * FormatPreamble returns its text and leaves the writing to the caller, while the two Report
 * functions print to standard error themselves and stay silent when their count is zero.
 */
#include "cli/session/run_preamble.h"

#include <cstdio>

#include "cli/input/echo_text.h"
#include "cli/input/line_list.h"

std::string PreparationWords(EStandardize method) {
  switch (method) {
    case EStandardize::kNone: return "none (the values as read)";
    case EStandardize::kZ: return "z-scores (each variable minus its mean, divided by its standard deviation)";
    case EStandardize::kRange: return "range (each variable minus its minimum, divided by its range)";
  }
  // The switch has no default, so a method without a case of its own ends here and leaves the
  // Preparation line blank.
  return "";
}

std::string FormatPreamble(const CDataSet& data, const CPreparation& preparation,
                           const COptions& options) {
  std::string out = "Data file      " + data.File() + "\n";
  out += "Cases          " + std::to_string(data.NumCases()) + " used, " +
         std::to_string(data.DroppedCaseLabels().size()) + " dropped for missing values\n";
  out += "Variables      " + std::to_string(data.NumVariables()) + ":";
  for (size_t v = 0; v < data.Labels().size(); ++v) out += (v == 0 ? " " : ", ") + data.Labels()[v];
  out += "\nPreparation    ";
  out += PreparationWords(preparation.method);
  if (options.defaultEnsemble && !options.runs.empty()) {
    // The range is taken from the first and last run alone, so it is right only while the default
    // runs start with the smallest number of groups and end with the largest: a first run of 2
    // groups and a last one of 7 give "2..7".
    const std::string range = std::to_string(options.runs.front().groups) + ".." +
                              std::to_string(options.runs.back().groups);
    out += "\nEnsemble       the default base runs (" + std::to_string(options.runs.size()) +
           "): k-means for " + range +
           " groups from the distance, hierarchical and density starts, and average linkage for " +
           range + " groups (--kmeans-run, --hierarchical-run choose others)";
  }
  return out + "\n\n";
}

void ReportFilledInValues(const CDataSet& data) {
  int64_t total = 0;
  std::string which;
  bool cut = false;
  for (size_t v = 0; v < data.ImputedCounts().size(); ++v) {
    const int64_t n = data.ImputedCounts()[v];
    if (n == 0) continue;
    total += n;
    // The length is tested before appending, so the list may pass 200 characters by one entry but
    // never stops in the middle of a label. Variables after that are not named, yet their counts
    // still enter total.
    if (which.size() < 200) which += (which.empty() ? "" : ", ") + data.Labels()[v] + " " + std::to_string(n);
    else cut = true;
  }
  if (cut) which += ", ...";
  if (total == 0) return;
  std::fprintf(stderr, "zolv: %lld missing value%s filled in with the variable's mean (%s)\n",
               static_cast<long long>(total), total == 1 ? "" : "s", EscapeControls(which).c_str());
}

void ReportDroppedCases(const CDataSet& data) {
  const size_t n = data.DroppedCaseLabels().size();
  if (n == 0) return;
  std::fprintf(stderr, "zolv: %zu case%s with a missing value left out of the analysis (line%s %s)\n",
               n, n == 1 ? "" : "s", n == 1 ? "" : "s", LineList(data.DroppedLines()).c_str());
}
