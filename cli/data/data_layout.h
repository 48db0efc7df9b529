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
  std::string idLabel;                  // the header of the id column; empty with --no-id
  // The columns read as numbers: the numeric variables, in variable order;
  // automatic[i]: columns[i] was picked by default (not named by --vars), so
  // that text in it makes it a descriptor instead of a fault.
  std::vector<size_t> columns;
  std::vector<bool> automatic;
  // The columns kept as text: the categorical variables first, in variable
  // order, then the descriptors in file order.
  std::vector<size_t> textColumns;
  size_t numCategorical = 0;
  // The variables in order, each a numeric one (an index into columns) or a
  // categorical one (an index into textColumns).
  struct CSource {
    bool categorical = false;
    size_t index = 0;
  };
  std::vector<CSource> variables;
};

// The layout of table's header (its rows are not looked at) under options,
// with the automatic columns of textFound (found to hold text) made
// descriptors; raises CInputError for an id column or variable that cannot
// be found, a repeated or missing variable name, or a variable name that is
// not UTF-8 or holds a control character.
CDataLayout DataLayoutOf(const CCsvTable& table, const CDataSetOptions& options,
                         const std::vector<size_t>& textFound = {});

// A case label as the outputs show it: the field without blanks around it.
std::string_view CaseLabelOf(std::string_view field);

// message with the hint every case-number error carries.
std::string WithIdHint(const std::string& message);

// A field that holds text rather than a number: not missing, not a number,
// and not written like one (a digit, or a sign or a point then a digit, or an
// infinity: "1,5", "1e999" or "-inf" are faults, "red" is text).
bool IsTextField(std::string_view field, char decimal);

// A value that counts as missing: an empty field, NA or NaN (any case, blanks around).
bool IsMissingField(std::string_view field);

// The faults found after the rows were read; each raises CInputError.
[[noreturn]] void RefuseRepeatedCaseLabel(const std::string& path, int line, size_t idColumn,
                                          std::string_view label, int firstLine);
// An empty case label on line.
[[noreturn]] void RefuseEmptyCaseLabel(const std::string& path, int line, size_t idColumn);
// missingLines: the lines of the cases with a missing value, in file order;
// column and label: the first missing field of the first of them.
[[noreturn]] void RefuseMissingValues(const std::string& path, const std::vector<int>& missingLines,
                                      int column, const std::string& label);
[[noreturn]] void RefuseAllMissing(const std::string& path, const std::vector<int>& missingLines);

std::string CaseCount(size_t n);
