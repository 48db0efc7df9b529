/*
 * Reads the two files a user can supply to start k-means: a group for each case, or the means of
 * each group, for every number of groups from minGroups to maxGroups. Both readers check the
 * header against the requested range or the analysed variables before they read rows, and raise
 * CInputError at a fault. The starts keep the file's row order. The means may come in any row and
 * column order and are rearranged to follow the groups and the data set's variables.
 */
#include "cli/sidefiles/start_files.h"

#include <algorithm>

#include "cli/input/csv_reader.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"

std::vector<CUserStartCase> ReadUserStarts(const std::string& path, const CDataSet& data,
                                           int32_t minGroups, int32_t maxGroups) {
  const CCsvTable table = CCsvReader::ReadFile(path, ',', data.FileCaseLabels().size(),
                                               "the cases of " + data.File() + " (one row per case)");
  const std::vector<std::string>& header = table.header.fields;
  // The case column plus one column per number of groups: 2 to 6 gives 6 columns, case and k2 to
  // k6.
  const size_t width = static_cast<size_t>(maxGroups - minGroups) + 2;
  // Runs to the longer of the two widths so that both a missing column and a surplus one are
  // noticed. Past the last k column expected stays empty, which no named column matches. The name
  // of column 0 is not checked.
  for (size_t c = 1; c < std::max(width, header.size()); ++c) {
    std::string expected;
    if (c < width) expected = std::string("k").append(std::to_string(minGroups + static_cast<int32_t>(c) - 1));
    if (c >= header.size() || header[c] != expected)
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "the header must be case,k" + std::to_string(minGroups) + ",...,k" +
                            std::to_string(maxGroups) + " for groups " +
                            std::to_string(minGroups) + " to " + std::to_string(maxGroups));
  }
  data.CheckRowsMatchCases(table);

  std::vector<CUserStartCase> starts;
  starts.reserve(table.rows.size());
  for (const CCsvRow& row : table.rows) {
    CUserStartCase start;
    start.caseNumber = ParseIntegerField(table, row, 0, "case number");
    // The upper limit grows with the column: k2 accepts 0 to 2 and k3 accepts 0 to 3. The groups
    // are stored in column order, so the entry for k sits at index k - minGroups.
    for (size_t c = 1; c < width; ++c) {
      const int32_t k = minGroups + static_cast<int32_t>(c) - 1;
      const int32_t group = ParseIntegerField(table, row, c, "group");
      if (group < 0 || group > k)
        throw CInputError(path, row.line, static_cast<int>(c) + 1,
                          "group " + std::to_string(group) + " is outside 1.." +
                              std::to_string(k) + " (0 leaves the case out)");
      start.groups.push_back(group);
    }
    starts.push_back(std::move(start));
  }
  return starts;
}

std::vector<TVector<CCase>> ReadUserMeans(const std::string& path, const CDataSet& data,
                                          int32_t minGroups, int32_t maxGroups) {
  // One row per group of every number of groups.
  const int64_t groups = (static_cast<int64_t>(minGroups) + maxGroups) * (maxGroups - minGroups + 1) / 2;
  // The row count is the sum of all k in the range: 2 to 6 needs (2 + 6) * 5 / 2 = 20 rows. It is
  // computed in 64 bits because it grows with the square of maxGroups.
  const CCsvTable table =
      CCsvReader::ReadFile(path, ',', static_cast<size_t>(groups),
                           "the " + std::to_string(groups) + " groups of k " + std::to_string(minGroups) +
                               ".." + std::to_string(maxGroups) + " (one row per group)");
  const std::vector<std::string>& header = table.header.fields;
  if (header.size() < 2 || header[0] != "k" || header[1] != "group")
    throw CInputError(path, table.header.line, header.empty() || header[0] != "k" ? 1 : 2,
                      "the header must start with k,group");

  // means.csv as zolv writes it has a size column after group: it is skipped
  // (unless a variable is called "size").
  const int32_t numVariables = data.NumVariables();
  bool sizeIsVariable = false;
  for (const std::string& label : data.Labels()) sizeIsVariable = sizeIsVariable || label == "size";
  const size_t firstVariable = header.size() > 2 && header[2] == "size" && !sizeIsVariable ? 3 : 2;
  // variableOf[c]: the data set's variable held by column c (c >= firstVariable).
  std::vector<int32_t> variableOf(header.size(), -1);
  // Together with variableOf this makes columns and variables match one to one: the loops below
  // refuse an unknown name, a repeated one and a variable left without a column. The filling of
  // values depends on it, since a variable without a column would silently keep zeros.
  std::vector<bool> seen(static_cast<size_t>(numVariables), false);
  for (size_t c = firstVariable; c < header.size(); ++c) {
    for (int32_t v = 0; v < numVariables; ++v)
      if (data.Labels()[static_cast<size_t>(v)] == header[c]) variableOf[c] = v;
    if (variableOf[c] < 0)
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        Quoted(header[c]) + " is not one of the variables analysed");
    if (seen[static_cast<size_t>(variableOf[c])])
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        Quoted(header[c]) + " heads more than one column");
    seen[static_cast<size_t>(variableOf[c])] = true;
  }
  for (int32_t v = 0; v < numVariables; ++v)
    if (!seen[static_cast<size_t>(v)])
      throw CInputError(path + ": the header has no column for the variable " +
                        Quoted(data.Labels()[static_cast<size_t>(v)]));

  // Every row is checked, and its means read, before anything is sized by
  // the range: memory follows the file, never the number of groups asked for.
  struct CRowEntry {
    int32_t k, group;
    size_t row;
    // The file row is the last key, so rows that give the same group stay in file order and the
    // later one counts as the repeat.
    bool operator<(const CRowEntry& o) const {
      return k != o.k ? k < o.k : group != o.group ? group < o.group : row < o.row;
    }
  };
  std::vector<CRowEntry> entries;
  entries.reserve(table.rows.size());
  // One block of numVariables values per file row. The sort below moves only the small entries,
  // which find their means again through row.
  std::vector<double> values(table.rows.size() * static_cast<size_t>(numVariables));
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const CCsvRow& row = table.rows[r];
    const int32_t k = ParseIntegerField(table, row, 0, "number of groups");
    if (k < minGroups || k > maxGroups)
      throw CInputError(path, row.line, 1,
                        "k " + std::to_string(k) + " is outside the groups estimated (" +
                            std::to_string(minGroups) + " to " + std::to_string(maxGroups) + ")");
    const int32_t group = ParseIntegerField(table, row, 1, "group");
    if (group < 1 || group > k)
      throw CInputError(path, row.line, 2,
                        "group " + std::to_string(group) + " is outside 1.." + std::to_string(k));
    // Values are placed by variable, not by column: for variables x, y and the header
    // "k,group,y,x", the third field of row r goes to index r * 2 + 1.
    for (size_t c = firstVariable; c < header.size(); ++c)
      values[r * static_cast<size_t>(numVariables) + static_cast<size_t>(variableOf[c])] =
          ParseNumberField(table, row, c);
    entries.push_back({k, group, r});
  }
  std::sort(entries.begin(), entries.end());

  // A group given twice: the first repeat in file order is named.
  size_t repeat = table.rows.size();
  // Sorting has put equal pairs side by side. The look at i - 2 picks only the second of a run of
  // equals, and the minimum then chooses among the groups: if rows 0 and 3 give one group and rows
  // 1 and 2 another, row 2 is named.
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].k == entries[i - 1].k && entries[i].group == entries[i - 1].group &&
        (i < 2 || entries[i - 2].k != entries[i].k || entries[i - 2].group != entries[i].group))
      repeat = std::min(repeat, entries[i].row);
  if (repeat < table.rows.size()) {
    // repeat is a position in the file while entries is sorted by group, so the entry has to be
    // searched for. It is always found, because repeat was taken from one.
    const CRowEntry& twice = *std::find_if(entries.begin(), entries.end(),
                                           [&](const CRowEntry& e) { return e.row == repeat; });
    throw CInputError(path, table.rows[repeat].line, 2,
                      "group " + std::to_string(twice.group) + " of k " + std::to_string(twice.k) +
                          " is given twice");
  }
  // Sorted and without repeats, the rows must run (min, 1), (min, 2), ...,
  // (max, max): the first pair out of step is the first one missing.
  int32_t k = minGroups, group = 1;
  // Goes one step past the last entry so that groups missing at the end are noticed too. For k 2
  // to 3 the expected pairs are (2,1), (2,2), (3,1), (3,2), (3,3); with only the first four
  // present, the step at i = 4 reports group 3 of k 3. When all are there, k has passed maxGroups
  // by then and the loop ends.
  for (size_t i = 0; i <= entries.size(); ++i) {
    if (k > maxGroups) break;
    if (i == entries.size() || entries[i].k != k || entries[i].group != group)
      throw CInputError(path + ": no row gives the means of group " + std::to_string(group) +
                        " for k " + std::to_string(k));
    // After the last group of k, counting restarts at group 1 of the next k.
    if (++group > k) ++k, group = 1;
  }

  // One slot per number of groups, with k at index k - minGroups.
  std::vector<TVector<CCase>> means(static_cast<size_t>(maxGroups - minGroups + 1));
  // The inner loop advances i, taking one block of k rows at a time. It has no bounds check of its
  // own: the test above guarantees that exactly k entries follow, in group order, so record j
  // holds group j + 1.
  for (size_t i = 0; i < entries.size();) {
    const int32_t groups = entries[i].k;
    TVector<CCase>& records = means[static_cast<size_t>(groups - minGroups)];
    records.Resize(groups);
    for (int32_t j = 0; j < groups; ++j, ++i) {
      records[j].Reset(j, numVariables, 0.0);
      for (int32_t v = 0; v < numVariables; ++v)
        records[j][v] = values[entries[i].row * static_cast<size_t>(numVariables) + static_cast<size_t>(v)];
    }
  }
  return means;
}
