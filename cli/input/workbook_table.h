#pragma once
// The cells of a worksheet as the table a data set is built from: the first
// row that holds anything is the header, every later row that holds
// anything a case; empty cells are empty fields.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/input/csv_reader.h"

class CWorksheetCells {
 public:
  explicit CWorksheetCells(std::string file) : file_(std::move(file)) {}

  // Sets the cell of 0-based row and column; date: it is a date or a time
  // given as its number.
  void Set(uint32_t row, uint32_t column, std::string text, bool date = false);

  // The table: rows count as lines from 1, as the sheet numbers them. A row
  // with a cell beyond the header's last column is refused.
  CCsvTable Table(std::vector<std::string> notes);

 private:
  struct CCell {
    uint32_t column;
    std::string text;
  };
  std::string file_;
  std::vector<std::pair<uint32_t, std::vector<CCell>>> rows_;  // in the order set, by row
  std::vector<bool> dateColumns_;
};

// The name of a 0-based column as a spreadsheet shows it (0: A, 26: AA).
std::string ColumnLetters(uint32_t column);
