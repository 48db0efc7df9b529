/*
 * Reads separated text into a CCsvTable and converts single fields to numbers. ReadFile and Parse
 * run the same checks (signature, text scan, UTF-8) on a file or on text in memory, and both end
 * in ParseText, which takes the first record as header and holds the others to its width. The
 * field parsers come in two kinds: the Try functions return nullopt for a field that doesn't fit,
 * the others raise an error naming line, column and header.
 */
#include "cli/input/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/input/csv_record_splitter.h"
#include "cli/input/csv_text_scanner.h"
#include "cli/input/echo_text.h"
#include "cli/input/file_digest.h"
#include "cli/input/file_format_check.h"
#include "cli/input/input_error.h"
#include "cli/input/text_file.h"

namespace {

std::string Trimmed(const std::string& field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = field.find_last_not_of(" \t");
  return field.substr(first, last - first + 1);
}

std::string ColumnName(const CCsvTable& table, size_t column) {
  if (column < table.header.fields.size() && !table.header.fields[column].empty())
    return " (" + Excerpt(table.header.fields[column]) + ")";
  return std::string();
}

[[noreturn]] void FieldError(const CCsvTable& table, const CCsvRow& row, size_t column,
                             const std::string& message) {
  throw CInputError(table.file, row.line, static_cast<int>(column) + 1,
                    message + ColumnName(table, column));
}

// Strips one leading '+', which from_chars does not take.
std::string_view Unsigned(const std::string& text) {
  // The result points into text, which must outlive it. "+5" becomes "5"; "+-5" and a lone "+"
  // stay as they are, so that from_chars rejects them instead of reading "+-5" as -5.
  std::string_view view(text);
  if (view.size() > 1 && view[0] == '+' && view[1] != '-' && view[1] != '+') view.remove_prefix(1);
  return view;
}

// Counts the records of CSV text as it arrives (blank lines skipped, line
// breaks inside quotes kept in their field), for a bound on the rows.
class CRowCounter {
 public:
  // Takes piece; true once a record beyond the first limit records has begun.
  bool Feed(std::string_view piece, size_t limit) {
    for (const char c : piece) {
      // The CR has already ended the line, so its LF must not count again. The flag is a member
      // because a CRLF may be split between two pieces.
      if (c == '\n' && afterCr_) {  // the LF of a CRLF
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      if ((c == '\n' || c == '\r')) {
        ++line_;
        // A line break inside quotes adds to the line count but leaves the record open.
        if (!inQuotes_) inRecord_ = false;
        continue;
      }
      // A doubled quote inside a quoted field flips the flag twice and so leaves the state
      // unchanged.
      if (c == '"') inQuotes_ = !inQuotes_;
      if (!inRecord_) {
        inRecord_ = true;
        recordLine_ = line_;
        // Only the first character of a record gets here, so blank lines never count. With limit 3
        // the fourth record returns true at once, and Line() gives the line it began on.
        if (++records_ > limit) return true;
      }
    }
    return false;
  }
  // The line on which the last record began.
  int Line() const { return recordLine_; }

 private:
  size_t records_ = 0;
  int line_ = 1;
  int recordLine_ = 1;
  bool inRecord_ = false;
  bool inQuotes_ = false;
  bool afterCr_ = false;
};

}  // namespace

CCsvRow RowOf(const CCsvRecord& record) {
  CCsvRow row;
  row.line = record.line;
  row.fields.assign(record.fields.begin(), record.fields.end());
  return row;
}

void CheckFieldCount(const std::string& file, const CCsvRecord& record, size_t width) {
  if (record.fields.size() == width) return;
  // Points at the first field that is too many or absent: with a header of 3, a record of 5 fields
  // gives column 4 and one of 2 fields gives column 3.
  const int column = static_cast<int>(std::min(record.fields.size(), width)) + 1;
  throw CInputError(file, record.line, column,
                    std::to_string(record.fields.size()) + " fields where the header has " +
                        std::to_string(width));
}

CCsvTable CCsvReader::ReadFile(const std::string& path, char separator, size_t maxRows,
                               const std::string& rowsWhat) {
  CTextScanner scanner(path, separator);
  CRowCounter rows;
  bool first = true;
  // The checks run on each piece as it arrives, so a file with too many rows is refused before it
  // is read to its end.
  const std::string text = ReadTextFile(path, [&](std::string_view piece) {
    if (first) CheckFileSignature(path, piece);  // before the NUL bytes of a workbook
    first = false;
    scanner.Feed(piece);
    // The header counts as a record, hence the + 1. SIZE_MAX means no bound and must be tested
    // first, as adding 1 to it would wrap to 0 and refuse the header itself.
    if (maxRows != SIZE_MAX && rows.Feed(piece, maxRows + 1))
      throw CInputError(path, rows.Line(), 1, "more rows than " + rowsWhat);
  });
  CheckUtf8Text(path, text);
  CCsvTable table = ParseText(path, text, separator);
  table.sha256 = Sha256Of(text);
  return table;
}

CCsvTable CCsvReader::Parse(const std::string& file, std::string_view text, char separator) {
  CheckFileSignature(file, text);
  CTextScanner(file, separator).Feed(text);
  CheckUtf8Text(file, text);
  return ParseText(file, text, separator);
}

CCsvTable CCsvReader::ParseText(const std::string& file, std::string_view text, char separator) {
  CCsvTable table;
  table.file = file;
  CRecordSplitter splitter(table.file, text, separator);
  CCsvRecord record;
  if (!splitter.Next(record)) throw CInputError(file + ": the file is empty (no header row)");
  table.header = RowOf(record);
  const size_t width = table.header.fields.size();
  // A single header field under the comma separator may mean the file is separated by semicolons,
  // so this is looked at before the rows are read.
  if (width == 1 && separator == ',') CheckSemicolonHeader(table);
  while (splitter.Next(record)) {
    CheckFieldCount(file, record, width);
    table.rows.push_back(RowOf(record));
  }
  return table;
}

namespace {

// field without the blanks around it.
std::string_view TrimmedView(std::string_view field) {
  const size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  const size_t last = field.find_last_not_of(" \t");
  return field.substr(first, last - first + 1);
}

std::string_view UnsignedView(std::string_view view) {
  if (view.size() > 1 && view[0] == '+' && view[1] != '-' && view[1] != '+') view.remove_prefix(1);
  return view;
}

}  // namespace

// Accepts what ParseNumberField accepts, except that with a decimal mark other than '.' a text of
// more than 128 characters gives nullopt, as it must fit the buffer on the stack.
std::optional<double> TryParseNumber(std::string_view field, char decimal) {
  const std::string_view text = TrimmedView(field);
  if (text.empty()) return std::nullopt;
  char buffer[128];
  std::string_view number = text;
  if (decimal != '.') {
    if (text.find('.') != std::string_view::npos || text.size() > sizeof buffer) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i] == decimal ? '.' : text[i];
    number = std::string_view(buffer, text.size());
  }
  const std::string_view view = UnsignedView(number);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::general);
  // from_chars stops at the first character it can't use, so the end must be compared too: "12abc"
  // would otherwise pass as 12. It also reads "inf" and "nan", which the finite test turns away.
  if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int32_t> TryParseInteger(std::string_view field) {
  const std::string_view view = UnsignedView(TrimmedView(field));
  if (view.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

double ParseNumberField(const CCsvTable& table, const CCsvRow& row, size_t column, char decimal) {
  const std::string text = Trimmed(row.fields[column]);
  if (text.empty()) FieldError(table, row, column, "missing value");
  std::string number = text;
  if (decimal != '.') {
    // Only the chosen decimal mark is taken; a full stop would be ambiguous.
    if (number.find('.') != std::string::npos)
      FieldError(table, row, column,
                 Quoted(text) + " is not a number (the decimal mark is \"" + decimal + "\")");
    // With the decimal mark ',' the text "1,5" becomes "1.5". "1,234,5" becomes "1.234.5", where
    // from_chars stops at the second point, and is refused.
    std::replace(number.begin(), number.end(), decimal, '.');
  }
  const std::string_view view = Unsigned(number);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::general);
  // Tested ahead of the general failure, so that a well-formed number such as "1e999" isn't called
  // "not a number".
  if (error == std::errc::result_out_of_range)
    FieldError(table, row, column, Quoted(text) + " is beyond the range of numbers");
  if (error != std::errc() || end != view.data() + view.size()) {
    // "14,23" read with the full stop as decimal mark: name the option.
    std::string comma = std::string(view);
    // The hint is given just when swapping a single comma yields a complete number: "14,23" gets
    // it, while "1,234,567" and "a,b" get the plain message.
    if (decimal == '.' && std::count(comma.begin(), comma.end(), ',') == 1) {
      std::replace(comma.begin(), comma.end(), ',', '.');
      double ignored = 0.0;
      const auto [commaEnd, commaError] =
          std::from_chars(comma.data(), comma.data() + comma.size(), ignored, std::chars_format::general);
      if (commaError == std::errc() && commaEnd == comma.data() + comma.size())
        FieldError(table, row, column, Quoted(text) + " is not a number (for decimal commas use --decimal ,)");
    }
    FieldError(table, row, column, Quoted(text) + " is not a number");
  }
  if (!std::isfinite(value))
    FieldError(table, row, column, Quoted(text) + " is not a finite number");
  return value;
}

// what names the field in the messages, such as "case number". "3000000000" is reported as out of
// range, while "12.0" is no whole number, since parsing stops at the point.
int32_t ParseIntegerField(const CCsvTable& table, const CCsvRow& row, size_t column,
                          const char* what) {
  const std::string text = Trimmed(row.fields[column]);
  if (text.empty()) FieldError(table, row, column, std::string("missing ") + what);
  const std::string_view view = Unsigned(text);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error == std::errc::result_out_of_range)
    FieldError(table, row, column,
               std::string(what) + " " + Quoted(text) + " is beyond the 32-bit integer range");
  if (error != std::errc() || end != view.data() + view.size())
    FieldError(table, row, column, std::string(what) + " " + Quoted(text) + " is not a whole number");
  return value;
}
