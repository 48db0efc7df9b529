#pragma once
// CCsvReader: reads a comma-separated file with a header row into text fields.
// Accepts quoted fields ("a ""b"", c" with doubled quotes, commas and line
// breaks inside), LF, CRLF or CR line ends, and a UTF-8 byte order mark.
// Blank lines are skipped. Every row must have as many fields as the header.
// A NUL byte is refused, and so is a line longer than kMaxLineBytes or a
// field longer than kMaxFieldBytes, as soon as it is met.
// Failures raise CInputError naming the file, the line and the column.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/input/text_file.h"

// The longest field (a quoted one may span lines) that the reader takes:
// 1 MiB, as the longest line (kMaxLineBytes).
constexpr size_t kMaxFieldBytes = 1 << 20;

struct CCsvRow {
  int line = 0;                     // 1-based line on which the row starts
  std::vector<std::string> fields;  // unquoted contents, UTF-8 bytes as read
};

// What a statistics file or a workbook says about one of its columns
// beyond its name; a CSV file says nothing.
struct CColumnInfo {
  std::string label;                          // a longer description, or empty
  std::map<double, std::string> valueLabels;  // the names of some of its values
  bool date = false;                          // dates or times, given as the numbers they are
};

struct CCsvTable {
  std::string file;  // the name used in messages
  CCsvRow header;
  std::vector<CCsvRow> rows;
  std::string sha256;  // ReadFile: the SHA-256 of the bytes read, in hex
  std::vector<CColumnInfo> info;  // per header field, or empty (a CSV file)
  std::vector<std::string> notes;  // what the reader wants the user to know
};

struct CCsvRecord;

// The row of record, its fields copied.
CCsvRow RowOf(const CCsvRecord& record);
// Raises CInputError "N fields where the header has W" at record's line (and
// the first column past the shorter of the two) unless it has width fields.
void CheckFieldCount(const std::string& file, const CCsvRecord& record, size_t width);

class CCsvReader {
 public:
  // Reads and parses path with fields separated by separator; a missing,
  // unreadable or empty file is refused, and so is one that is not UTF-8
  // text (an Excel workbook, UTF-16 or a single-byte encoding), with a hint.
  // A Ctrl-C while reading raises CCancelledError("reading PATH").
  // With maxRows, a file of more rows after the header is refused at the
  // first line past the bound, as it arrives, with "more rows than
  // rowsWhat": a stream that never ends costs no more than the rows it may hold.
  static CCsvTable ReadFile(const std::string& path, char separator = ',',
                            size_t maxRows = SIZE_MAX, const std::string& rowsWhat = std::string());
  // Parses text, naming it file in messages. With the comma as separator, a
  // header of one field that holds semicolons is refused with a --sep hint.
  static CCsvTable Parse(const std::string& file, std::string_view text, char separator = ',');

 private:
  // Parses text that has passed the byte checks.
  static CCsvTable ParseText(const std::string& file, std::string_view text, char separator);
};

// Field helpers shared by every reader of numeric files. Each raises
// CInputError at (file, row.line, column + 1), naming the column's label.

// A finite double: optional blanks around it, a leading + or -, decimal or
// exponent notation with decimal as the decimal mark (a full stop is refused
// when decimal is another character); empty, text, NaN, infinities and
// values beyond the double range are refused.
double ParseNumberField(const CCsvTable& table, const CCsvRow& row, size_t column,
                        char decimal = '.');
// A whole number in the 32-bit signed range, blanks allowed around it.
int32_t ParseIntegerField(const CCsvTable& table, const CCsvRow& row, size_t column,
                          const char* what);

// The value that ParseNumberField (ParseIntegerField) gives for a field that
// holds field, without allocating; nothing where it raises, and (for another
// decimal mark than the full stop) for a field beyond 128 bytes: the caller
// then asks ParseNumberField.
std::optional<double> TryParseNumber(std::string_view field, char decimal = '.');
std::optional<int32_t> TryParseInteger(std::string_view field);
