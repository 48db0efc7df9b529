#include "cli/output/profile_columns.h"

std::vector<CProfileColumn> ProfileColumns(const CDataSet& data) {
  std::vector<CProfileColumn> columns(static_cast<size_t>(data.NumVariables()));
  for (int32_t v = 0; v < data.NumVariables(); ++v) {
    CProfileColumn& column = columns[static_cast<size_t>(v)];
    column.name = data.Labels()[static_cast<size_t>(v)];
    column.values.resize(static_cast<size_t>(data.NumCases()));
    for (int32_t i = 0; i < data.NumCases(); ++i) column.values[static_cast<size_t>(i)] = data.Values(i)[v];
  }
  return columns;
}
