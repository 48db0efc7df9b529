/*
 * Builds the text in memory, one line per merge in the order given; with no steps only the header
 * line results.
 */
#include "cli/output/merges_file.h"

#include <cstdio>

std::string FormatMerges(const std::vector<CMergeStep>& steps) {
  std::string out = "first,second,distance,size\n";
  char distance[32];
  for (const CMergeStep& step : steps) {
    std::snprintf(distance, sizeof distance, "%.17g", step.distance);
    out += std::to_string(step.first) + ',' + std::to_string(step.second) + ',' + distance + ',' +
           std::to_string(step.size) + '\n';
  }
  return out;
}
