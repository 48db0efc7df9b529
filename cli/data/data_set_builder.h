#pragma once
// CDataSetBuilder: the step every reader of a data file ends with. A reader
// converts the records of the file as its layout says (labels, the numeric
// columns, the columns kept as text) and checks what it alone can (the text,
// the structure, each field, the labels' uniqueness, in file order); the
// builder then applies the missing-value rule, codes the categorical
// variables, fills in means, and keeps the descriptors.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/data/data_layout.h"
#include "cli/data/data_set.h"

struct CColumnInfo;

// The records of a data file as a reader converted them.
struct CRawRecords {
  std::vector<int> lines;            // per record, the line it starts on
  std::vector<std::string> labels;   // per record, with an id column: its label
  // Per record, one per layout column: the value, NaN where missing.
  std::vector<double, CDefaultInitAllocator<double>> values;
  // Per record, one per layout text column: the field as read.
  std::vector<std::string> texts;
  std::vector<uint8_t> missing;      // per record: a variable's value is missing
  int missingColumn = 0;             // the first missing field of the first such record
  std::string missingLabel;          // (1-based column) and its header
  std::vector<std::string> notes;    // for the user, about the reading
};

// The first field of an automatic column that is not a number: the column
// becomes a descriptor, and a note says so.
struct CTextFound {
  size_t column = 0;  // in the file
  int line = 0;
  std::string field;
};

// The note for the automatic columns found to hold text.
std::string TextColumnsNote(const std::vector<std::string>& header, const std::vector<CTextFound>& found);

class CDataSetBuilder {
 public:
  // The data set of raw, read from path (its digest sha256) with header,
  // info (per header field, or empty) and layout under options. Raises
  // CInputError for missing values under EMissing::kRefuse, a file without
  // any case left, a level outside the fixed levels, too many levels, and
  // variable names that clash.
  static CDataSet Build(const std::string& path, const std::string& sha256,
                        const std::vector<std::string>& header, const std::vector<CColumnInfo>& info,
                        const CDataLayout& layout, const CDataSetOptions& options, CRawRecords&& raw);
};

// The most levels --categorical codes one variable into.
constexpr size_t kMaxCategoricalLevels = 1000;
