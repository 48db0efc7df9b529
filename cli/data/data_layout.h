#pragma once
// The layout of a data file as its header and the options give it (which
// column holds the case numbers, which columns are the variables and their
// labels), and the rules and messages about its rows that every reader of a
// data file shares.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/data/data_set.h"

struct CCsvTable;

struct CDataLayout {
  size_t idColumn = std::string::npos;  // npos with --no-id
  std::vector<size_t> columns;          // the variables' columns, in variable order
  std::string idLabel;                  // the header of the id column; empty with --no-id
  std::vector<std::string> labels;      // the variables' headers (UTF-8)
  std::vector<std::wstring> wideLabels;
};

// The layout of table's header (its rows are not looked at) under options;
// raises CInputError for an id column or variable that cannot be found, a
// repeated or missing variable name, or a label that is not UTF-8 or holds a
// control character.
CDataLayout DataLayoutOf(const CCsvTable& table, const CDataSetOptions& options);

// message with the hint every case-number error carries.
std::string WithIdHint(const std::string& message);

// A value that counts as missing: an empty field, NA or NaN (any case, blanks around).
bool IsMissingField(std::string_view field);

// The faults found after the rows were read; each raises CInputError.
[[noreturn]] void RefuseRepeatedCaseNumber(const std::string& path, int line, size_t idColumn,
                                           int32_t number, int firstLine);
// missingLines: the lines of the cases with a missing value, in file order;
// column and label: the first missing field of the first of them.
[[noreturn]] void RefuseMissingValues(const std::string& path, const std::vector<int>& missingLines,
                                      int column, const std::string& label);
[[noreturn]] void RefuseAllMissing(const std::string& path, const std::vector<int>& missingLines);

std::string CaseCount(size_t n);
