/*
 * Turns estimation results into CSV text and hands it to the staged files. Three formatters build
 * the memberships, group means and ensemble tables from the same results object, with a header and
 * then one line per case or group; groups are zero-based in the results and one-based in the
 * output. WriteResultFiles adds these texts and the caller's extra files, and commits once at the
 * end.
 */
#include "cli/result_files.h"

#include <cmath>
#include <cstdio>

#include "cli/staged_files.h"

namespace {

// A field quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside the field is doubled, as CSV readers expect: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// %.17g, with one spelling of the non-finite values on every platform.
std::string RoundTrip(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

std::string FormatMemberships(const CEstimationResults& results) {
  std::string out = "case";
  for (const CSolutionResult& s : results.solutions) out += ",k" + std::to_string(s.k);
  out += '\n';
  const bool allFileCases = !results.fileCaseIndex.empty();
  const size_t rows = allFileCases ? results.fileCaseIndex.size() : results.caseNumbers.size();
  for (size_t r = 0; r < rows; ++r) {
    // With a file index there is one line per case of the file, and i is the case's place among
    // the analysed ones, negative for a case without one; otherwise r itself is the place.
    const int32_t i = allFileCases ? results.fileCaseIndex[r] : static_cast<int32_t>(r);
    out += std::to_string(allFileCases ? results.fileCaseNumbers[r] : results.caseNumbers[r]);
    for (const CSolutionResult& s : results.solutions) {
      out += ',';
      // The comma is already out, so a case without results keeps its full number of fields: with
      // two solutions, case 17 gives 17 and two commas.
      if (i < 0) continue;
      const int32_t group = s.memberships[i];
      out += std::to_string(group < 0 ? 0 : group + 1);
    }
    out += '\n';
  }
  return out;
}

std::string FormatMeans(const CEstimationResults& results) {
  std::string out = "k,group,size";
  for (const std::string& label : results.labels) out += ',' + CsvField(label);
  out += '\n';
  const int32_t numVariables = static_cast<int32_t>(results.labels.size());
  for (const CSolutionResult& s : results.solutions) {
    std::vector<int64_t> sizes(static_cast<size_t>(s.k), 0);
    for (int32_t i = 0; i < s.memberships.Size(); ++i)
      if (s.memberships[i] >= 0 && s.memberships[i] < s.k) ++sizes[static_cast<size_t>(s.memberships[i])];
    for (int32_t g = 0; g < s.k; ++g) {
      out += std::to_string(s.k) + ',' + std::to_string(g + 1) + ',' +
             std::to_string(sizes[static_cast<size_t>(g)]);
      for (int32_t v = 0; v < numVariables; ++v) out += ',' + RoundTrip(s.means[g * numVariables + v]);
      out += '\n';
    }
  }
  return out;
}

std::string FormatEnsemble(const CEstimationResults& results) {
  const CEnsembleResult& ensemble = results.ensemble;
  std::string out = "case";
  for (size_t s = 0; s < ensemble.solutionGroups.size(); ++s)
    out += ",s" + std::to_string(s + 1) + ':' + std::to_string(ensemble.solutionGroups[s]);
  out += '\n';
  // Stops at the shorter of the two lists, so the index runs past neither.
  for (size_t i = 0; i < results.caseNumbers.size() && i < ensemble.ids.size(); ++i) {
    out += std::to_string(results.caseNumbers[i]);
    for (int32_t id : ensemble.ids[i]) out += ',' + std::to_string(id + 1);
    out += '\n';
  }
  return out;
}

void WriteResultFiles(CStagedFiles& files, const CEstimationResults& results,
                      const std::vector<std::pair<std::string, std::string>>& more) {
  files.Add("memberships.csv", FormatMemberships(results));
  files.Add("means.csv", FormatMeans(results));
  if (results.hasEnsemble) files.Add("ensemble.csv", FormatEnsemble(results));
  for (const auto& [name, content] : more) files.Add(name, content);
  // Commit comes after the last Add, so an exception while formatting leaves it uncalled.
  files.Commit();
}
