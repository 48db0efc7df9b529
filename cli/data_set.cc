#include "cli/data_set.h"

#include "cli/csv_reader.h"
#include "cli/input_error.h"
#include "cli/utf8.h"

namespace {

// The header columns that hold variables, in the order they are to be used.
std::vector<size_t> VariableColumns(const CCsvTable& table, const CDataSetOptions& options) {
  const std::vector<std::string>& header = table.header.fields;
  const size_t first = options.noId ? 0 : 1;
  if (header.size() <= first)
    throw CInputError(table.file, table.header.line, static_cast<int>(header.size()) + 1,
                      options.noId ? "the header names no column"
                                   : "the header names no variable after the case number column");
  std::vector<size_t> columns;
  if (options.vars.empty()) {
    for (size_t c = first; c < header.size(); ++c) columns.push_back(c);
    return columns;
  }
  for (const std::string& name : options.vars) {
    size_t found = header.size();
    for (size_t c = first; c < header.size(); ++c) {
      if (header[c] != name) continue;
      if (found != header.size())
        throw CInputError(table.file, table.header.line, static_cast<int>(c) + 1,
                          "--vars names \"" + name + "\", which heads more than one column");
      found = c;
    }
    if (found == header.size())
      throw CInputError(table.file + ": --vars names \"" + name +
                        "\", but no variable column has that header");
    for (size_t used : columns)
      if (used == found) throw CInputError("--vars names \"" + name + "\" twice");
    columns.push_back(found);
  }
  return columns;
}

}  // namespace

CDataSet CDataSet::Load(const std::string& path, const CDataSetOptions& options) {
  const CCsvTable table = CCsvReader::ReadFile(path);
  const std::vector<size_t> columns = VariableColumns(table, options);

  CDataSet data;
  data.file_ = path;
  for (size_t c : columns) {
    const std::string& label = table.header.fields[c];
    std::optional<std::wstring> wide = FromUtf8(label);
    if (!wide)
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "the column name is not valid UTF-8 text");
    if (label.empty())
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "a variable column has no name");
    data.labels_.push_back(label);
    data.wideLabels_.push_back(*wide);
  }
  if (table.rows.empty()) throw CInputError(path + ": the file holds a header but no cases");

  data.caseNumbers_.reserve(table.rows.size());
  data.values_.reserve(table.rows.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    if (r % kCancelCheckInterval == 0) CheckCancel("reading " + path);
    const CCsvRow& row = table.rows[r];
    const int32_t number = options.noId ? static_cast<int32_t>(r + 1)
                                        : ParseIntegerField(table, row, 0, "case number");
    TVector<double> values(static_cast<int32_t>(columns.size()));
    for (size_t v = 0; v < columns.size(); ++v)
      values[static_cast<int32_t>(v)] = ParseNumberField(table, row, columns[v]);
    data.caseNumbers_.push_back(number);
    data.values_.push_back(values);
  }
  return data;
}

void CDataSet::CheckRowsMatchCases(const CCsvTable& table) const {
  const size_t cases = caseNumbers_.size();
  if (table.rows.size() > cases)
    throw CInputError(table.file, table.rows[cases].line, 1,
                      "one row per case is expected, and " + file_ + " holds only " +
                          std::to_string(cases) + " cases");
  if (table.rows.size() < cases)
    throw CInputError(table.file + ": " + std::to_string(table.rows.size()) +
                      " rows where one row per case is expected (" + file_ + " holds " +
                      std::to_string(cases) + " cases)");
  for (size_t r = 0; r < cases; ++r) {
    const int32_t number = ParseIntegerField(table, table.rows[r], 0, "case number");
    if (number != caseNumbers_[r])
      throw CInputError(table.file, table.rows[r].line, 1,
                        "case number " + std::to_string(number) + " where " + file_ +
                            " has case " + std::to_string(caseNumbers_[r]) +
                            " (rows must follow the cases in order)");
  }
}
