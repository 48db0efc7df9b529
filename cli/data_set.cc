/*
 * Turns a delimited text file into a CDataSet and later checks companion tables against it. Load
 * reads the table, picks the id column, then the variable columns, and converts the rows in file
 * order, so the column helpers can rely on the id column being settled. Rows with a missing value
 * are kept out of the analysed values but still recorded, so that a file row can be traced to its
 * case. CheckRowsMatchCases relies on the case numbers Load stored. Bad input ends in a
 * CInputError, with line and column where one field is to blame.
 */
#include "cli/data_set.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "cli/csv_reader.h"
#include "cli/echo_text.h"
#include "cli/input_error.h"
#include "cli/line_list.h"
#include "cli/utf8.h"

namespace {

constexpr const char* kIdHint = "if this column is a variable, use --no-id or --id COL";

// The column that holds the case numbers, or npos with --no-id.
size_t IdColumn(const CCsvTable& table, const CDataSetOptions& options) {
  // npos serves as "no id column" from here on: it equals no column index, so the later
  // comparisons with a column need no special case.
  if (options.noId) return std::string::npos;
  const std::vector<std::string>& header = table.header.fields;
  if (options.idColumn.empty()) return 0;
  size_t found = std::string::npos;
  for (size_t c = 0; c < header.size(); ++c) {
    if (header[c] != options.idColumn) continue;
    // Scanning goes on after a match so that a second one is noticed; the error points at the
    // second column. With the header "id,x,id" and --id id it is column 3.
    if (found != std::string::npos)
      throw CInputError(table.file, table.header.line, static_cast<int>(c) + 1,
                        "--id names \"" + options.idColumn + "\", which heads more than one column");
    found = c;
  }
  if (found == std::string::npos)
    throw CInputError(table.file + ": --id names \"" + options.idColumn +
                      "\", but no column has that header");
  return found;
}

// The column of the variable called name (not the id column); raises for a
// name that heads no column or more than one.
size_t NamedColumn(const CCsvTable& table, size_t idColumn, const std::string& option,
                   const std::string& name) {
  const std::vector<std::string>& header = table.header.fields;
  // The header size stands for "not found yet", as no valid index can equal it.
  size_t found = header.size();
  for (size_t c = 0; c < header.size(); ++c) {
    if (c == idColumn || header[c] != name) continue;
    if (found != header.size())
      throw CInputError(table.file, table.header.line, static_cast<int>(c) + 1,
                        option + " names \"" + name + "\", which heads more than one column");
    found = c;
  }
  if (found == header.size()) {
    // The loop skipped the id column, so a name that heads it ends up here and gets its own
    // message. The bound test also covers npos under --no-id, which would otherwise index past the
    // header.
    if (idColumn < header.size() && header[idColumn] == name)
      throw CInputError(table.file + ": " + option + " names \"" + name +
                        "\", the case number column (" + kIdHint + ")");
    throw CInputError(table.file + ": " + option + " names \"" + name +
                      "\", but no variable column has that header");
  }
  return found;
}

// The header columns that hold variables, in the order they are to be used.
std::vector<size_t> VariableColumns(const CCsvTable& table, size_t idColumn,
                                    const CDataSetOptions& options) {
  const std::vector<std::string>& header = table.header.fields;
  // With an id column the header needs at least two fields, without one at least one. The error is
  // placed one past the last field, where the first variable should have stood.
  const size_t idColumns = idColumn == std::string::npos ? 0 : 1;
  if (header.size() <= idColumns)
    throw CInputError(table.file, table.header.line, static_cast<int>(header.size()) + 1,
                      options.noId ? "the header names no column"
                                   : "the header names no variable besides the case number column");
  std::vector<size_t> columns;
  // Without a list of variables, all columns but the id and the excluded ones are taken in file
  // order. With a list, its order counts: for the header "id,a,b,c" the list c, a gives the
  // columns {3, 1}, and that becomes the order of the values in each case.
  if (options.vars.empty()) {
    std::vector<bool> excluded(header.size(), false);
    for (const std::string& name : options.exclude)
      excluded[NamedColumn(table, idColumn, "--exclude", name)] = true;
    for (size_t c = 0; c < header.size(); ++c)
      if (c != idColumn && !excluded[c]) columns.push_back(c);
    if (columns.empty())
      throw CInputError(table.file + ": --exclude leaves no variable column");
    // The result files and the model name the variables by their headers.
    for (size_t i = 0; i < columns.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (header[columns[i]] == header[columns[j]])
          throw CInputError(table.file, table.header.line, static_cast<int>(columns[i]) + 1,
                            "\"" + header[columns[i]] + "\" heads column " +
                                std::to_string(columns[j] + 1) + " too; each variable needs a name "
                                "of its own (or pick the columns with --vars or --exclude)");
    return columns;
  }
  // No check for equal headers is needed on this path, since NamedColumn refuses a name that heads
  // two columns. What remains is the same name listed twice, which would enter one column as two
  // variables.
  for (const std::string& name : options.vars) {
    const size_t found = NamedColumn(table, idColumn, options.varsSource, name);
    for (size_t used : columns)
      if (used == found) throw CInputError(options.varsSource + " names \"" + name + "\" twice");
    columns.push_back(found);
  }
  return columns;
}

std::string Cases(size_t n) { return std::to_string(n) + (n == 1 ? " case" : " cases"); }

}  // namespace

// Blanks and tabs around the field and upper or lower case don't matter: "", "  ", " NA " and
// "NaN" are missing, while "n/a" and "-" are not and go on to the number parser, which rejects
// them.
bool IsMissingValue(const std::string& field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  const size_t last = field.find_last_not_of(" \t");
  std::string text = field.substr(first, last - first + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "na" || text == "nan";
}

CDataSet CDataSet::Load(const std::string& path, const CDataSetOptions& options) {
  const CCsvTable table = CCsvReader::ReadFile(path, options.separator);
  const size_t idColumn = IdColumn(table, options);
  const std::vector<size_t> columns = VariableColumns(table, idColumn, options);
  CDataSet data;
  data.file_ = path;
  data.sha256_ = table.sha256;
  if (idColumn != std::string::npos) data.idLabel_ = table.header.fields[idColumn];
  // Labels are added in the order of columns, so index v means the same variable in labels_,
  // wideLabels_ and the values of each case.
  for (size_t c : columns) {
    const std::string& label = table.header.fields[c];
    std::optional<std::wstring> wide = FromUtf8(label);
    if (!wide)
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "the column name is not valid UTF-8 text");
    if (label.empty())
      throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                        "a variable column has no name");
    // The names go into the report and the preamble on a terminal.
    for (const wchar_t ch : *wide)
      if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
        throw CInputError(path, table.header.line, static_cast<int>(c) + 1,
                          "the column name " + Quoted(label) + " holds a control character");
    data.labels_.push_back(label);
    data.wideLabels_.push_back(*wide);
  }
  if (table.rows.empty()) throw CInputError(path + ": the file holds a header but no cases");
  data.caseNumbers_.reserve(table.rows.size());
  data.values_.reserve(table.rows.size());
  // Maps each case number to the line that first used it. Rows dropped later are entered too, so a
  // number must be unique in the whole file and not just among the cases kept.
  std::unordered_map<int32_t, int> lineOfCase;
  std::vector<int> missingLines;
  int missingColumn = 0;
  std::string missingLabel;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    if (r % kCancelCheckInterval == 0) CheckCancel("reading " + path);
    const CCsvRow& row = table.rows[r];
    // Under --no-id the number is the row's 1-based position among the data rows. Dropped rows
    // count as well, so leaving out row 2 of 3 gives the cases 1 and 3.
    int32_t number = static_cast<int32_t>(r + 1);
    if (idColumn != std::string::npos) {
      try {
        number = ParseIntegerField(table, row, idColumn, "case number");
      } catch (const CInputError& e) {
        // The caught text already carries its position, so the new error is built from that text
        // alone and just adds the hint.
        throw CInputError(std::string(e.what()) + " (" + kIdHint + ")");
      }
      // emplace leaves an existing entry as it is, so on a repeat seen->second is still the line
      // of the earlier row, which the message quotes.
      const auto [seen, inserted] = lineOfCase.emplace(number, row.line);
      if (!inserted)
        throw CInputError(path, row.line, static_cast<int>(idColumn) + 1,
                          "case number " + std::to_string(number) + " repeats the one on line " +
                              std::to_string(seen->second) +
                              "; case numbers must be unique (" + kIdHint + ")");
    }
    TVector<double> values(static_cast<int32_t>(columns.size()));
    bool missing = false;
    for (size_t v = 0; v < columns.size(); ++v) {
      if (IsMissingValue(row.fields[columns[v]])) {
        // Remembers just the first missing field of the first incomplete row, for the error after
        // the loop. missingLines gets the row only once its fields are done, hence the test of
        // both conditions.
        if (!missing && missingLines.empty()) {
          missingColumn = static_cast<int>(columns[v]) + 1;
          missingLabel = table.header.fields[columns[v]];
        }
        missing = true;
        // The remaining fields are still parsed, so a malformed number is reported even in a row
        // that will be dropped.
        continue;
      }
      values[static_cast<int32_t>(v)] = ParseNumberField(table, row, columns[v], options.decimal);
    }
    // fileCaseNumbers_ and fileCaseIndex_ get one entry per file row, whereas caseNumbers_ and
    // values_ get one per case kept. With the second of three rows incomplete, fileCaseIndex_ is
    // {0, -1, 1}.
    data.fileCaseNumbers_.push_back(number);
    if (missing) {
      missingLines.push_back(row.line);
      data.droppedCaseNumbers_.push_back(number);
      data.droppedLines_.push_back(row.line);
      data.fileCaseIndex_.push_back(-1);
      continue;
    }
    // The index must be taken before the push below, while the size is still the position the new
    // case will get.
    data.fileCaseIndex_.push_back(static_cast<int32_t>(data.caseNumbers_.size()));
    data.caseNumbers_.push_back(number);
    data.values_.push_back(values);
  }
  // Raised after the whole file is read, so that the message can list every affected line.
  // Unparsable fields and repeated case numbers are therefore reported ahead of missing values.
  if (!missingLines.empty() && !options.dropMissing)
    throw CInputError(path, missingLines.front(), missingColumn,
                      "missing value (" + missingLabel + "); " + Cases(missingLines.size()) +
                          " with a missing value (empty, NA or NaN), on line" +
                          (missingLines.size() == 1 ? " " : "s ") + LineList(missingLines) +
                          "; --missing drop leaves such cases out");
  if (data.caseNumbers_.empty())
    throw CInputError(path + ": every case has a missing value (lines " + LineList(missingLines) +
                      "), none is left to analyse");
  return data;
}

// Replaces each value by (value - center) / scale: 12 with center 10 and scale 4 becomes 0.5. Both
// vectors need an entry per variable, in the order of the labels, and no scale may be zero. The
// factors are kept so that the change can be undone; a second call would overwrite them with its
// own step alone.
void CDataSet::Rescale(const std::vector<double>& center, const std::vector<double>& scale) {
  for (TVector<double>& values : values_)
    for (int32_t v = 0; v < values.Size(); ++v)
      values[v] = (values[v] - center[static_cast<size_t>(v)]) / scale[static_cast<size_t>(v)];
  center_ = center;
  scale_ = scale;
}

// Requires the table to hold exactly the analysed cases, in the same order. The counts are
// compared first, so that the loop below can index both sides with one r.
void CDataSet::CheckRowsMatchCases(const CCsvTable& table) const {
  const size_t cases = caseNumbers_.size();
  // With cases dropped, the count is of the cases analysed, and the rows of
  // the dropped ones must go too.
  const std::string dropped =
      droppedCaseNumbers_.empty()
          ? ""
          : " analysed; " + Cases(droppedCaseNumbers_.size()) + " with a missing value " +
                (droppedCaseNumbers_.size() == 1 ? "is left out, and so must its row be"
                                                 : "are left out, and so must their rows be");
  // rows[cases] is the first surplus row: with 10 cases and 12 rows the error points at the
  // eleventh. With too few rows there is no row to point at, so that error names the file only.
  if (table.rows.size() > cases)
    throw CInputError(table.file, table.rows[cases].line, 1,
                      "one row per case is expected, and " + file_ + " holds only " +
                          std::to_string(cases) + " cases" + dropped);
  if (table.rows.size() < cases)
    throw CInputError(table.file + ": " + std::to_string(table.rows.size()) +
                      " rows where one row per case is expected (" + file_ + " holds " +
                      std::to_string(cases) + " cases" + dropped + ")");
  for (size_t r = 0; r < cases; ++r) {
    // The case number is expected in the table's first column, whichever column --id chose in the
    // data file.
    const int32_t number = ParseIntegerField(table, table.rows[r], 0, "case number");
    if (number != caseNumbers_[r])
      throw CInputError(table.file, table.rows[r].line, 1,
                        "case number " + std::to_string(number) + " where " + file_ +
                            " has case " + std::to_string(caseNumbers_[r]) +
                            " (rows must follow the cases in order)");
  }
}
