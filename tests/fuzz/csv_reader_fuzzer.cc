// The CSV reader on any bytes, with any of the separators: it answers a table
// whose rows all have the header's width, or refuses with a bounded, escaped
// message; every field that parses as a number is finite.
#include <cmath>
#include <cstdint>

#include "cli/input/csv_reader.h"
#include "cli/input/input_error.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/side_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFuzzInput in(data, size);
  const char separators[] = {',', ';', '\t', '|'};
  const char separator = separators[in.Byte() % 4];
  const char decimal = separator != ',' && in.Byte() % 2 == 1 ? ',' : '.';
  try {
    const CCsvTable table = CCsvReader::Parse("fuzz.csv", in.Rest(), separator);
    int line = table.header.line;
    for (const CCsvRow& row : table.rows) {
      if (row.fields.size() != table.header.fields.size()) Finding("a row is not as wide as the header");
      if (row.line <= line) Finding("rows out of line order");
      line = row.line;
      for (size_t c = 0; c < row.fields.size(); ++c) {
        if (row.fields[c].size() > kMaxFieldBytes) Finding("a field beyond the limit");
        if (row.fields[c].find('\0') != std::string::npos) Finding("a NUL inside a field");
        try {
          if (!std::isfinite(ParseNumberField(table, row, c, decimal))) Finding("a number that is not finite");
        } catch (const CInputError& e) {
          CheckRefusal(e);
        }
        try {
          ParseIntegerField(table, row, c, "case number");
        } catch (const CInputError& e) {
          CheckRefusal(e);
        }
      }
    }
  } catch (const CInputError& e) {
    CheckRefusal(e);
  }
  return 0;
}
