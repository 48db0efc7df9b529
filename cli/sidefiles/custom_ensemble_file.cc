/*
 * Reads a table of ready-made groupings, one column per solution and one row per case, and checks
 * it completely before returning it. The header is handled first because its numbers of groups set
 * the limits for the ids below it. The first fault found raises CInputError, so a caller never
 * receives a partly filled ensemble.
 */
#include "cli/sidefiles/custom_ensemble_file.h"

#include "cli/input/csv_reader.h"
#include "cli/input/input_error.h"

CCustomEnsemble ReadCustomEnsemble(const std::string& path, const CDataSet& data) {
  const CCsvTable table = CCsvReader::ReadFile(path, ',', data.FileCaseLabels().size(),
                                               "the cases of " + data.File() + " (one row per case)");
  const std::vector<std::string>& header = table.header.fields;
  // The column reported is the one just past the header's end: a header holding only the case
  // column is faulted at column 2.
  if (header.size() < 2)
    throw CInputError(path, table.header.line, static_cast<int>(header.size()) + 1,
                      "the header names no solution after the case column");
  CCustomEnsemble ensemble;
  for (size_t c = 1; c < header.size(); ++c) {
    const int32_t groups = ParseIntegerField(table, table.header, c, "number of groups");
    if (groups < 1)
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "a solution needs at least 1 group, not " + std::to_string(groups));
    // The engine's tables grow with the numbers of groups: refuse one that
    // the cases could never fill before anything is sized by it.
    if (groups > data.NumCases())
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "solution " + std::to_string(c) + " has " + std::to_string(groups) +
                            " groups, more than the " + std::to_string(data.NumCases()) +
                            " cases");
    ensemble.solutionGroups.push_back(groups);
  }
  // Done before any group is read, so rows that do not fit the data are reported ahead of a bad
  // id.
  data.CheckRowsMatchCases(table);
  for (const CCsvRow& row : table.rows) {
    CCustomEnsemble::CCaseRow entry;
    entry.caseNumber = ParseIntegerField(table, row, 0, "case number");
    for (size_t c = 1; c < header.size(); ++c) {
      const int32_t id = ParseIntegerField(table, row, c, "group");
      // Column 0 holds the case number, so column c belongs to solution c - 1 of the vector. Under
      // the header "case,3,4", a 5 in the last column exceeds 4 and is reported at column 3, as
      // solution 2.
      const int32_t groups = ensemble.solutionGroups[c - 1];
      if (id < 1 || id > groups)
        throw CInputError(path, row.line, static_cast<int>(c) + 1,
                          "group " + std::to_string(id) + " is outside 1.." +
                              std::to_string(groups) + " of solution " + std::to_string(c));
      entry.ids.push_back(id);
    }
    ensemble.cases.push_back(std::move(entry));
  }
  return ensemble;
}
