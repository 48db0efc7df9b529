#include "cli/data/data_set.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "cli/input/csv_reader.h"
#include "cli/data/data_layout.h"
#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"
#include "cli/input/line_list.h"
#include "cli/input/utf8.h"
#include "cli/session/work_threads.h"
#include "foundation/thread_pool.h"

namespace {

// The reference's test for a missing value.
bool IsMissingValue(const std::string& field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string::npos) return true;
  const size_t last = field.find_last_not_of(" \t");
  std::string text = field.substr(first, last - first + 1);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "na" || text == "nan";
}

}  // namespace

CDataSet CDataSet::LoadSerial(const std::string& path, const CDataSetOptions& options) {
  const CCsvTable table = CCsvReader::ReadFile(path, options.separator);
  const CDataLayout layout = DataLayoutOf(table, options);
  const size_t idColumn = layout.idColumn;
  const std::vector<size_t>& columns = layout.columns;
  CDataSet data;
  data.file_ = path;
  data.sha256_ = table.sha256;
  data.idLabel_ = layout.idLabel;
  data.labels_ = layout.labels;
  data.wideLabels_ = layout.wideLabels;
  if (table.rows.empty()) throw CInputError(path + ": the file holds a header but no cases");
  data.caseNumbers_.reserve(table.rows.size());
  data.values_.reserve(table.rows.size() * columns.size());
  std::unordered_map<int32_t, int> lineOfCase;
  std::vector<int> missingLines;
  int missingColumn = 0;
  std::string missingLabel;
  std::vector<double> values(columns.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    if (r % kCancelCheckInterval == 0) CheckCancel("reading " + path);
    const CCsvRow& row = table.rows[r];
    int32_t number = static_cast<int32_t>(r + 1);
    if (idColumn != std::string::npos) {
      try {
        number = ParseIntegerField(table, row, idColumn, "case number");
      } catch (const CInputError& e) {
        throw CInputError(WithIdHint(e.what()));
      }
      const auto [seen, inserted] = lineOfCase.emplace(number, row.line);
      if (!inserted) RefuseRepeatedCaseNumber(path, row.line, idColumn, number, seen->second);
    }
    bool missing = false;
    for (size_t v = 0; v < columns.size(); ++v) {
      if (IsMissingValue(row.fields[columns[v]])) {
        if (!missing && missingLines.empty()) {
          missingColumn = static_cast<int>(columns[v]) + 1;
          missingLabel = table.header.fields[columns[v]];
        }
        missing = true;
        continue;
      }
      values[v] = ParseNumberField(table, row, columns[v], options.decimal);
    }
    data.fileCaseNumbers_.push_back(number);
    if (missing) {
      missingLines.push_back(row.line);
      data.droppedCaseNumbers_.push_back(number);
      data.droppedLines_.push_back(row.line);
      data.fileCaseIndex_.push_back(-1);
      continue;
    }
    data.fileCaseIndex_.push_back(static_cast<int32_t>(data.caseNumbers_.size()));
    data.caseNumbers_.push_back(number);
    data.values_.insert(data.values_.end(), values.begin(), values.end());
  }
  if (!missingLines.empty() && !options.dropMissing)
    RefuseMissingValues(path, missingLines, missingColumn, missingLabel);
  if (data.caseNumbers_.empty()) RefuseAllMissing(path, missingLines);
  return data;
}

void CDataSet::Rescale(const std::vector<double>& center, const std::vector<double>& scale,
                       int32_t threads) {
  const size_t numVariables = labels_.size();
  const size_t cases = caseNumbers_.size();
  CThreadPool pool(ThreadsFor(threads, cases, 4096));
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
  values_.resize(cases * numVariables);
  const double* from = store.Values();
  CThreadPool pool(ThreadsFor(threads, cases, 4096));
  const int32_t parts = std::max<int32_t>(1, std::min<int32_t>(pool.Threads() * 4, static_cast<int32_t>(cases / 4096)));
  pool.Run(parts, [&](int32_t part) {
    const size_t begin = cases * static_cast<size_t>(part) / static_cast<size_t>(parts) * numVariables;
    const size_t end = cases * static_cast<size_t>(part + 1) / static_cast<size_t>(parts) * numVariables;
    std::copy(from + begin, from + end, values_.begin() + static_cast<long>(begin));
  });
}

void CDataSet::CheckRowsMatchCases(const CCsvTable& table) const {
  const size_t cases = caseNumbers_.size();
  // With cases dropped, the count is of the cases analysed, and the rows of
  // the dropped ones must go too.
  const std::string dropped =
      droppedCaseNumbers_.empty()
          ? ""
          : " analysed; " + CaseCount(droppedCaseNumbers_.size()) + " with a missing value " +
                (droppedCaseNumbers_.size() == 1 ? "is left out, and so must its row be"
                                                 : "are left out, and so must their rows be");
  if (table.rows.size() > cases)
    throw CInputError(table.file, table.rows[cases].line, 1,
                      "one row per case is expected, and " + file_ + " holds only " +
                          std::to_string(cases) + " cases" + dropped);
  if (table.rows.size() < cases)
    throw CInputError(table.file + ": " + std::to_string(table.rows.size()) +
                      " rows where one row per case is expected (" + file_ + " holds " +
                      std::to_string(cases) + " cases" + dropped + ")");
  for (size_t r = 0; r < cases; ++r) {
    const int32_t number = ParseIntegerField(table, table.rows[r], 0, "case number");
    if (number != caseNumbers_[r])
      throw CInputError(table.file, table.rows[r].line, 1,
                        "case number " + std::to_string(number) + " where " + file_ +
                            " has case " + std::to_string(caseNumbers_[r]) +
                            " (rows must follow the cases in order)");
  }
}
