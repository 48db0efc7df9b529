/*
 * Gathers worksheet cells row by row, then turns them into a table in one pass. The first row kept
 * fixes the width, and later rows are filled out to it with empty fields. Building the table moves
 * the cell texts out, so it can be done once per object.
 */
#include "cli/input/workbook_table.h"

#include <algorithm>

#include "cli/input/echo_text.h"
#include "cli/input/input_error.h"

std::string ColumnLetters(uint32_t column) {
  std::string letters;
  // Letters count from 1 with no zero digit, hence the c - 1: column 27 starts as 28, gives B,
  // then 1 gives A, so "AB". 64 bits keep the + 1 from wrapping.
  for (uint64_t c = static_cast<uint64_t>(column) + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters;
}

void CWorksheetCells::Set(uint32_t row, uint32_t column, std::string text, bool date) {
  if (text.empty()) return;
  // Only the latest row is looked at, so a row's cells must be set one after another; a row
  // returned to later gets a second entry, which Table does not merge.
  if (rows_.empty() || rows_.back().first != row) rows_.emplace_back(row, std::vector<CCell>());
  rows_.back().second.push_back({column, std::move(text)});
  if (date) {
    if (dateColumns_.size() <= column) dateColumns_.resize(column + 1, false);
    dateColumns_[column] = true;
  }
}

CCsvTable CWorksheetCells::Table(std::vector<std::string> notes) {
  CCsvTable table;
  table.file = file_;
  table.notes = std::move(notes);
  std::stable_sort(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Must precede front(). A row exists only with a non-empty cell, so width is at least 1 below.
  if (rows_.empty()) throw CInputError(file_ + ": the sheet is empty (no header row)");
  const auto& [headerRow, headerCells] = rows_.front();
  uint32_t width = 0;
  for (const CCell& cell : headerCells) width = std::max(width, cell.column + 1);
  table.header.line = static_cast<int>(headerRow) + 1;
  table.header.fields.assign(width, std::string());
  for (const CCell& cell : headerCells) table.header.fields[cell.column] = cell.text;
  for (size_t r = 1; r < rows_.size(); ++r) {
    CCsvRow row;
    row.line = static_cast<int>(rows_[r].first) + 1;
    row.fields.assign(width, std::string());
    for (CCell& cell : rows_[r].second) {
      if (cell.column >= width)
        throw CInputError(file_ + ", cell " + ColumnLetters(cell.column) + std::to_string(row.line) + ": " +
                          Quoted(cell.text) + " stands beyond the header's last column " +
                          ColumnLetters(width - 1) + " (every column needs a name in row " +
                          std::to_string(table.header.line) + ")");
      row.fields[cell.column] = std::move(cell.text);
    }
    table.rows.push_back(std::move(row));
  }
  table.info.resize(width);
  for (uint32_t c = 0; c < width && c < dateColumns_.size(); ++c) table.info[c].date = dateColumns_[c];
  return table;
}
