/*
 * Turns a table of text fields into the records a data set is built from, and later rescales,
 * restores and checks the cases of the finished data set. FromTable lays out the columns, lays
 * them out again when some prove to hold text, and fills flat per-record blocks that
 * CDataSetBuilder::Build consumes. Rescale and TakeBackValues both split the row-major value block
 * between cases over a thread pool, taking its dimensions from labels_ and caseNumbers_.
 */
#include "cli/data/data_set.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>

#include "cli/input/csv_reader.h"
#include "cli/data/data_layout.h"
#include "cli/data/data_set_builder.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/line_list.h"
#include "cli/input/utf8.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"

CDataSet CDataSet::LoadSerial(const std::string& path, const CDataSetOptions& options) {
  const CCsvTable table = CCsvReader::ReadFile(path, options.separator);
  return FromTable(table, options);
}

CDataSet CDataSet::FromTable(const CCsvTable& table, const CDataSetOptions& options) {
  const std::string& path = table.file;
  CDataLayout layout = DataLayoutOf(table, options);
  // The columns picked by default that hold text become descriptors.
  std::vector<CTextFound> found;
  // One text field settles a column, so the scan stops there and keeps that field and its line as
  // the evidence quoted in the note.
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    if (!layout.automatic[i]) continue;
    const size_t column = layout.columns[i];
    for (const CCsvRow& row : table.rows) {
      const std::string& field = row.fields[column];
      if (!IsTextField(field, options.decimal)) continue;
      found.push_back({column, row.line, field});
      break;
    }
  }
  CRawRecords raw;
  if (!found.empty()) {
    std::sort(found.begin(), found.end(),
              [](const CTextFound& a, const CTextFound& b) { return a.column < b.column; });
    std::vector<size_t> columns;
    for (const CTextFound& f : found) columns.push_back(f.column);
    layout = DataLayoutOf(table, options, columns);
    raw.notes.push_back(TextColumnsNote(table.header.fields, found));
  }
  const size_t idColumn = layout.idColumn;
  const std::vector<size_t>& columns = layout.columns;
  if (table.rows.empty()) throw CInputError(path + ": the file holds a header but no cases");
  const size_t records = table.rows.size();
  raw.lines.reserve(records);
  raw.values.reserve(records * columns.size());
  raw.texts.reserve(records * layout.textColumns.size());
  raw.missing.reserve(records);
  std::unordered_map<std::string, int> lineOfCase;
  for (size_t r = 0; r < records; ++r) {
    if (r % kCancelCheckInterval == 0) CheckCancel("reading " + path);
    const CCsvRow& row = table.rows[r];
    raw.lines.push_back(row.line);
    if (idColumn != std::string::npos) {
      const std::string label(CaseLabelOf(row.fields[idColumn]));
      if (label.empty()) RefuseEmptyCaseLabel(path, row.line, idColumn);
      // emplace leaves an existing entry alone, so seen->second is the line where the label first
      // stood.
      const auto [seen, inserted] = lineOfCase.emplace(label, row.line);
      if (!inserted) RefuseRepeatedCaseLabel(path, row.line, idColumn, label, seen->second);
      raw.labels.push_back(label);
    }
    bool missing = false;
    // Marks the record, but remembers the column only for the first missing field of the whole
    // file. missingColumn counts from 1, and 0 means none yet: a gap in the column with index 2 is
    // kept as 3.
    const auto noteMissing = [&](size_t column) {
      if (!missing && raw.missingColumn == 0) {
        raw.missingColumn = static_cast<int>(column) + 1;
        raw.missingLabel = table.header.fields[column];
      }
      missing = true;
    };
    // The first missing field of a record, in variable order.
    for (const CDataLayout::CSource& source : layout.variables) {
      if (source.categorical) {
        const size_t column = layout.textColumns[source.index];
        if (IsMissingField(row.fields[column])) noteMissing(column);
        continue;
      }
      const size_t column = columns[source.index];
      if (IsMissingField(row.fields[column])) noteMissing(column);
    }
    // A missing value still takes its place as a NaN, so that value v of record r stays at r *
    // columns.size() + v, where Build reads it.
    for (size_t v = 0; v < columns.size(); ++v)
      raw.values.push_back(IsMissingField(row.fields[columns[v]])
                               ? std::numeric_limits<double>::quiet_NaN()
                               : ParseNumberField(table, row, columns[v], options.decimal));
    // Categorical variables and descriptors alike are kept as text. A gap in a descriptor was not
    // looked at above, so it does not mark the record as missing.
    for (size_t column : layout.textColumns) raw.texts.push_back(row.fields[column]);
    raw.missing.push_back(missing ? 1 : 0);
  }
  return CDataSetBuilder::Build(path, table.sha256, table.header.fields, table.info, layout, options,
                                std::move(raw));
}

// Walks labels and codings side by side, which needs categoricals_ in ascending order of first.
// With labels age, sex=f, sex=m, income, the coding at 1 yields sex once, v moves from 1 to 2, and
// the loop's own step goes on to income.
std::vector<std::string> CDataSet::SourceVariables() const {
  std::vector<std::string> columns;
  size_t next = 0;  // the next categorical coding
  for (size_t v = 0; v < labels_.size(); ++v) {
    if (next < categoricals_.size() && categoricals_[next].first == v) {
      columns.push_back(categoricals_[next].variable);
      v += categoricals_[next].levels.size() - 1;
      ++next;
      continue;
    }
    columns.push_back(labels_[v]);
  }
  return columns;
}

// The values must not be lent out at the time, and each scale must be non-zero. A second call
// would rescale values already rescaled, while center_ and scale_ would keep only its own
// parameters.
void CDataSet::Rescale(const std::vector<double>& center, const std::vector<double>& scale,
                       int32_t threads) {
  const size_t numVariables = labels_.size();
  const size_t cases = caseNumbers_.size();
  CThreadPool pool(ThreadsFor(threads, cases, 4096));
  // At most four parts per thread and, beyond a single part, at least 4096 cases in each. 10000
  // cases give at most 10000 / 4096 = 2 parts, cases 0 to 4999 and 5000 to 9999; fewer than 4096
  // cases give 0, raised to 1.
  const int32_t parts = std::max<int32_t>(1, std::min<int32_t>(pool.Threads() * 4, static_cast<int32_t>(cases / 4096)));
  pool.Run(parts, [&](int32_t part) {
    const size_t begin = cases * static_cast<size_t>(part) / static_cast<size_t>(parts);
    const size_t end = cases * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    for (size_t i = begin; i < end; ++i) {
      double* x = values_.data() + i * numVariables;
      for (size_t v = 0; v < numVariables; ++v) x[v] = (x[v] - center[v]) / scale[v];
    }
  });
  center_ = center;
  scale_ = scale;
}

void CDataSet::TakeBackValues(const CCaseStore& store, int32_t threads) {
  const size_t numVariables = labels_.size();
  const size_t cases = caseNumbers_.size();
  // The allocator leaves new elements unset, so the block is first written by the parts below,
  // which together cover all of it.
  values_.resize(cases * numVariables);
  const double* from = store.Values();
  CThreadPool pool(ThreadsFor(threads, cases, 4096));
  const int32_t parts = std::max<int32_t>(1, std::min<int32_t>(pool.Threads() * 4, static_cast<int32_t>(cases / 4096)));
  pool.Run(parts, [&](int32_t part) {
    // Multiplied by the variables last, so that a part starts and ends between two cases: of 10000
    // cases with 3 variables in 2 parts, the first copies doubles 0 to 14999.
    const size_t begin = cases * static_cast<size_t>(part) / static_cast<size_t>(parts) * numVariables;
    const size_t end = cases * static_cast<size_t>(part + 1) / static_cast<size_t>(parts) * numVariables;
    std::copy(from + begin, from + end, values_.begin() + static_cast<long>(begin));
  });
}

void CDataSet::CheckRowsMatchCases(const CCsvTable& table) const {
  const size_t cases = caseLabels_.size();
  // With cases dropped, the count is of the cases analysed, and the rows of
  // the dropped ones must go too.
  const std::string dropped =
      droppedCaseLabels_.empty()
          ? ""
          : " analysed; " + CaseCount(droppedCaseLabels_.size()) + " with a missing value " +
                (droppedCaseLabels_.size() == 1 ? "is left out, and so must its row be"
                                                : "are left out, and so must their rows be");
  // The counts are compared first, since the loop over the labels reads one row for each case. A
  // surplus is reported at the first row beyond the last case.
  if (table.rows.size() > cases)
    throw CInputError(table.file, table.rows[cases].line, 1,
                      "one row per case is expected, and " + file_ + " holds only " +
                          std::to_string(cases) + " cases" + dropped);
  if (table.rows.size() < cases)
    throw CInputError(table.file + ": " + std::to_string(table.rows.size()) +
                      " rows where one row per case is expected (" + file_ + " holds " +
                      std::to_string(cases) + " cases" + dropped + ")");
  const auto lineOf = [&](size_t r) {
    return r < caseLines_.size() ? " on line " + std::to_string(caseLines_[r]) : std::string();
  };
  for (size_t r = 0; r < cases; ++r) {
    const std::string_view label = CaseLabelOf(table.rows[r].fields[0]);
    if (label == caseLabels_[r]) continue;
    // Where the row's case is, if the data has it: rows out of order match
    // each case with another case's entries.
    std::string elsewhere;
    for (size_t other = 0; other < cases; ++other)
      if (caseLabels_[other] == label) elsewhere = "; case " + Quoted(label) + " is" + lineOf(other);
    throw CInputError(table.file, table.rows[r].line, 1,
                      "case " + Quoted(label) + " where " + file_ + " has case " + Quoted(caseLabels_[r]) +
                          lineOf(r) + elsewhere + " (rows must follow the cases in order)");
  }
}
