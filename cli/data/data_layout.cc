/*
 * Works out, from the header and the options, the role of each column: case labels, numeric
 * variable, categorical variable or descriptor. DataLayoutOf finds the label column first, since
 * variable names are looked up around it, then has VariableColumns pick the variables, either
 * those listed in the options or by default, and sorts them into number and text columns. Columns
 * already found to hold text can be passed in, which takes them out of the default pick. The other
 * functions classify single fields and case labels and word the faults that concern rows. Column
 * indexes count from 0 inside and from 1 in messages.
 */
#include "cli/data/data_layout.h"

#include <unordered_map>

#include "cli/input/csv_reader.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/line_list.h"
#include "cli/input/utf8.h"

namespace {

constexpr const char* kIdHint = "if this column is a variable, use --no-id or --id COL";

// The column that holds the case labels, or npos with --no-id.
size_t IdColumn(const CCsvTable& table, const CDataSetOptions& options) {
  // noId wins over a column name given as well.
  if (options.noId) return std::string::npos;
  const std::vector<std::string>& header = table.header.fields;
  // Without a name the first column is taken. A header read by the CSV reader has at least one
  // field, so column 0 exists.
  if (options.idColumn.empty()) return 0;
  size_t found = std::string::npos;
  for (size_t c = 0; c < header.size(); ++c) {
    if (header[c] != options.idColumn) continue;
    // The loop runs on after a match so that a repeated header is refused rather than settled
    // silently by position. The fault points at the second such column.
    if (found != std::string::npos)
      throw CInputError(table.file, table.header.line, static_cast<int>(c) + 1,
                        "--id names " + Quoted(options.idColumn) + ", which heads more than one column");
    found = c;
  }
  if (found == std::string::npos)
    throw CInputError(table.file + ": --id names " + Quoted(options.idColumn) +
                      ", but no column has that header");
  return found;
}

// The columns of each header name, for lookups in constant time: a header
// of hundreds of thousands of columns is matched against as many names.
class CHeaderIndex {
 public:
  explicit CHeaderIndex(const std::vector<std::string>& header) {
    columns_.reserve(header.size());
    // Indexes are added in rising order; the search for repeated names in VariableColumns relies
    // on that.
    for (size_t c = 0; c < header.size(); ++c) columns_[header[c]].push_back(c);
  }
  // The columns headed by name, in file order; empty when none is.
  const std::vector<size_t>& Of(const std::string& name) const {
    // Static, because a reference to it is returned and must stay valid after the call.
    static const std::vector<size_t> kNone;
    const auto found = columns_.find(name);
    return found == columns_.end() ? kNone : found->second;
  }

 private:
  std::unordered_map<std::string, std::vector<size_t>> columns_;
};

// The column of the variable called name (not the id column); raises for a
// name that heads no column or more than one.
size_t NamedColumn(const CCsvTable& table, const CHeaderIndex& index, size_t idColumn,
                   const std::string& option, const std::string& name) {
  size_t found = std::string::npos;
  for (size_t c : index.Of(name)) {
    // A variable may share its header with the label column. If both column 1 and column 3 are
    // headed "x" and column 1 holds the labels, "x" means column 3.
    if (c == idColumn) continue;
    if (found != std::string::npos)
      throw CInputError(table.file, table.header.line, static_cast<int>(c) + 1,
                        option + " names " + Quoted(name) + ", which heads more than one column");
    found = c;
  }
  if (found == std::string::npos) {
    const std::vector<std::string>& header = table.header.fields;
    // Reached when no variable has the name, so that a user who named the label column is told
    // why. With --no-id idColumn is npos and the size test fails.
    if (idColumn < header.size() && header[idColumn] == name)
      throw CInputError(table.file + ": " + option + " names " + Quoted(name) +
                        ", the case label column (" + kIdHint + ")");
    throw CInputError(table.file + ": " + option + " names " + Quoted(name) +
                      ", but no variable column has that header");
  }
  return found;
}

// Whether column c is the unnamed first column that R writes for its row
// names: it is never a variable.
bool IsRowNamesColumn(const CCsvTable& table, size_t c) {
  // A single unnamed column is not taken for row names. It stays a variable and is later refused
  // for having no name.
  return c == 0 && table.header.fields[0].empty() && table.header.fields.size() > 1;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// A variable of the layout: its column, whether it is categorical and
// whether it was picked by default.
struct CPicked {
  size_t column;
  bool categorical;
  // Never set for a categorical column, where text is expected.
  bool automatic;
};

// The variables in the order they are to be used; the columns of textFound
// are left out of the default pick.
std::vector<CPicked> VariableColumns(const CCsvTable& table, size_t idColumn,
                                     const CDataSetOptions& options,
                                     const std::vector<size_t>& textFound) {
  const std::vector<std::string>& header = table.header.fields;
  const size_t idColumns = idColumn == std::string::npos ? 0 : 1;
  // Covers a header with nothing left after the label column. The fault points one past the last
  // column: column 2 for a header of one.
  if (header.size() <= idColumns)
    throw CInputError(table.file, table.header.line, static_cast<int>(header.size()) + 1,
                      options.noId ? "the header names no column"
                                   : "the header names no variable besides the case label column");
  const CHeaderIndex index(header);
  std::vector<bool> categorical(header.size(), false);
  for (const std::string& name : options.categorical) {
    const size_t c = NamedColumn(table, index, idColumn, "--categorical", name);
    // NamedColumn maps a name to exactly one column, so a flag already set means the name was
    // given before.
    if (categorical[c]) throw CInputError("--categorical names " + Quoted(name) + " twice");
    if (Contains(options.exclude, name))
      throw CInputError("--categorical and --exclude both name " + Quoted(name));
    // With an explicit list, a categorical name must be in it too; otherwise the option would have
    // no effect.
    if (!options.vars.empty() && !Contains(options.vars, name))
      throw CInputError(table.file + ": --categorical names " + Quoted(name) + ", which " +
                        options.varsSource + " does not name");
    categorical[c] = true;
  }
  std::vector<CPicked> picked;
  // Default pick: the columns in file order, without the label column, the excluded ones, those in
  // textFound and an unnamed row names column. An explicit list skips all of this, and --exclude
  // then matters just for the clash tested above.
  if (options.vars.empty()) {
    std::vector<bool> excluded(header.size(), false);
    for (const std::string& name : options.exclude)
      excluded[NamedColumn(table, index, idColumn, "--exclude", name)] = true;
    // The entries must be valid column indexes; they are not checked.
    for (size_t c : textFound) excluded[c] = true;
    std::vector<size_t> columns;
    for (size_t c = 0; c < header.size(); ++c)
      if (c != idColumn && !excluded[c] && !IsRowNamesColumn(table, c)) columns.push_back(c);
    if (columns.empty()) {
      // Tells apart the two ways to end up with no variables, since the remedy differs: text in
      // the columns, or too much excluded.
      if (!textFound.empty()) {
        std::string names;
        for (size_t c : textFound) names += (names.empty() ? "" : ", ") + Quoted(header[c]);
        throw CInputError(table.file + ": no variable column holds numbers (" + names +
                          (textFound.size() == 1 ? " holds" : " hold") +
                          " text; --categorical codes a text column as indicators)");
      }
      throw CInputError(table.file + ": --exclude leaves no variable column");
    }
    // The result files and the model name the variables by their headers:
    // the first column that repeats an earlier variable's name is refused.
    std::vector<bool> isVariable(header.size(), false);
    // Just the picked columns count. A name shared with the label column or a descriptor is no
    // conflict.
    for (size_t c : columns) isVariable[c] = true;
    for (size_t c : columns)
      for (size_t earlier : index.Of(header[c])) {
        // The list rises and contains c itself, so from here on no earlier column is left. For "x"
        // in columns 2 and 5, the list is {1, 4}: at c = 4 it meets 1 first, and the fault stands
        // at column 5 and names column 2.
        if (earlier >= c) break;
        if (!isVariable[earlier]) continue;
        throw CInputError(table.file, table.header.line, static_cast<int>(c) + 1,
                          Quoted(header[c]) + " heads column " + std::to_string(earlier + 1) +
                              " too; each variable needs a name of its own (or pick the columns "
                              "with --vars or --exclude)");
      }
    for (size_t c : columns) picked.push_back({c, categorical[c], !categorical[c]});
    return picked;
  }
  // Here the order of the list, not of the file, sets the order of the variables. No search for
  // repeated headers is needed, as NamedColumn refuses a name that heads two variable columns.
  std::vector<bool> used(header.size(), false);
  for (const std::string& name : options.vars) {
    const size_t found = NamedColumn(table, index, idColumn, options.varsSource, name);
    if (used[found]) throw CInputError(options.varsSource + " names " + Quoted(name) + " twice");
    used[found] = true;
    picked.push_back({found, categorical[found], false});
  }
  return picked;
}

}  // namespace

std::string CaseCount(size_t n) { return std::to_string(n) + (n == 1 ? " case" : " cases"); }

std::string WithIdHint(const std::string& message) { return message + " (" + kIdHint + ")"; }

// Looks at how a field that failed to parse begins, to tell a mistyped number from a word. At most
// one sign and then one point are removed: "-.5x" leaves "5x", starts with a digit and is no text.
// "-" alone leaves nothing and is text.
bool IsTextField(std::string_view field, char decimal) {
  if (IsMissingField(field) || TryParseNumber(field, decimal)) return false;
  std::string_view text = CaseLabelOf(field);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (!text.empty() && (text[0] == '.' || text[0] == decimal)) text.remove_prefix(1);
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return false;
  const auto is = [](char c, char lower) { return c == lower || c == lower - ('a' - 'A'); };
  // Compares the first three letters in either case, so "Infinity" is covered along with "inf".
  return !(text.size() >= 3 && is(text[0], 'i') && is(text[1], 'n') && is(text[2], 'f'));
}

bool IsMissingField(std::string_view field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;
  const size_t last = field.find_last_not_of(" \t");
  const std::string_view text = field.substr(first, last - first + 1);
  // Keeps longer words such as "name" from matching, and makes the index 2 below valid whenever it
  // is read. " NA " and "NaN" count as missing, "N/A" does not.
  if (text.size() != 2 && text.size() != 3) return false;
  const auto is = [](char c, char lower) { return c == lower || c == lower - ('a' - 'A'); };
  return is(text[0], 'n') && is(text[1], 'a') && (text.size() == 2 || is(text[2], 'n'));
}

CDataLayout DataLayoutOf(const CCsvTable& table, const CDataSetOptions& options,
                         const std::vector<size_t>& textFound) {
  CDataLayout layout;
  layout.idColumn = IdColumn(table, options);
  if (layout.idColumn != std::string::npos) layout.idLabel = table.header.fields[layout.idColumn];
  const std::vector<CPicked> picked = VariableColumns(table, layout.idColumn, options, textFound);
  // Marks the label column and the variables; whatever is unmarked at the end becomes a
  // descriptor.
  std::vector<bool> used(table.header.fields.size(), false);
  if (layout.idColumn != std::string::npos) used[layout.idColumn] = true;
  for (const CPicked& p : picked) {
    used[p.column] = true;
    const std::string& label = table.header.fields[p.column];
    // Decoded before the other checks on the name because the search for control characters goes
    // through characters, not bytes.
    std::optional<std::wstring> wide = FromUtf8(label);
    if (!wide)
      throw CInputError(table.file, table.header.line, static_cast<int>(p.column) + 1,
                        "the column name is not valid UTF-8 text");
    if (label.empty())
      throw CInputError(table.file, table.header.line, static_cast<int>(p.column) + 1,
                        "a variable column has no name");
    // The names go into the report and the preamble on a terminal.
    for (const wchar_t ch : *wide)
      if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0))
        throw CInputError(table.file, table.header.line, static_cast<int>(p.column) + 1,
                          "the column name " + Quoted(label) + " holds a control character");
    if (p.categorical) {
      // The index is the size before the push, thus the place the column is about to take.
      // Variables x (numeric), g (categorical), y (numeric) give columns {x, y}, textColumns {g}
      // and the sources number 0, text 0, number 1.
      layout.variables.push_back({true, layout.textColumns.size()});
      layout.textColumns.push_back(p.column);
    } else {
      layout.variables.push_back({false, layout.columns.size()});
      layout.columns.push_back(p.column);
      // Pushed together with columns, so that both lists keep the same length and order.
      layout.automatic.push_back(p.automatic);
    }
  }
  // Must be taken before the descriptors are appended: it marks where the categorical variables
  // end in textColumns.
  layout.numCategorical = layout.textColumns.size();
  // Excluded columns, those in textFound and an unnamed row names column land here, unless they
  // are the label column. Going by file order keeps the descriptors in that order.
  for (size_t c = 0; c < table.header.fields.size(); ++c)
    if (!used[c]) layout.textColumns.push_back(c);
  return layout;
}

// The result is a view into field and is valid only as long as the text behind it. A field of
// blanks gives an empty label.
std::string_view CaseLabelOf(std::string_view field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  const size_t last = field.find_last_not_of(" \t");
  return field.substr(first, last - first + 1);
}

// idColumn must be a real column, not npos. line is the repeated label's own line, firstLine that
// of its first use.
void RefuseRepeatedCaseLabel(const std::string& path, int line, size_t idColumn,
                             std::string_view label, int firstLine) {
  throw CInputError(path, line, static_cast<int>(idColumn) + 1,
                    "case label " + Quoted(label) + " repeats the one on line " +
                        std::to_string(firstLine) + "; case labels must be unique (" + kIdHint + ")");
}

void RefuseEmptyCaseLabel(const std::string& path, int line, size_t idColumn) {
  // The literal and kIdHint are both plain character pointers, so one must become a std::string
  // before they can be joined.
  throw CInputError(path, line, static_cast<int>(idColumn) + 1,
                    std::string("the case label is empty; every case needs one (") + kIdHint + ")");
}

// missingLines must not be empty, as its first entry gives the line of the fault. Its size is
// reported as the number of cases, so each case goes in once. column already counts from 1, unlike
// idColumn above.
void RefuseMissingValues(const std::string& path, const std::vector<int>& missingLines, int column,
                         const std::string& label) {
  throw CInputError(path, missingLines.front(), column,
                    "missing value (" + label + "); " + CaseCount(missingLines.size()) +
                        " with a missing value (empty, NA or NaN), on line" +
                        (missingLines.size() == 1 ? " " : "s ") + LineList(missingLines) +
                        "; --missing drop leaves such cases out, --missing mean fills in the variable's mean");
}

// Concerns the file as a whole, so the message carries the list of lines instead of one position.
void RefuseAllMissing(const std::string& path, const std::vector<int>& missingLines) {
  throw CInputError(path + ": every case has a missing value (lines " + LineList(missingLines) +
                    "), none is left to analyse");
}
