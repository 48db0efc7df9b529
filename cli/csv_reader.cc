/*
 * Turns delimited text into a table of one header record and data records of the same width, and
 * converts single fields of it to numbers. Text first passes checks on the whole: file signature,
 * NUL bytes and line length, then UTF-8. Then a splitter cuts it into records, the first of which
 * is the header. ReadFile runs the early checks on pieces as they are read, Parse on text already
 * in memory, and both end in ParseText. The number functions work later, on one field at a time.
 * Faults are thrown as CInputError, with line and column counted from 1 where a position is known.
 */
#include "cli/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/echo_text.h"
#include "cli/file_digest.h"
#include "cli/file_format_check.h"
#include "cli/input_error.h"
#include "cli/text_file.h"

namespace {

// Checks text as it arrives, before it is split: no NUL byte, and no line
// longer than kMaxLineBytes. Tracks the line, the field (column) and the
// quoting across pieces so that a fault is named where it is.
class CTextScanner {
 public:
  CTextScanner(const std::string& file, char separator) : file_(file), separator_(separator) {}

  // The members carry the state from one call to the next, so a CRLF or a quoted field cut between
  // two pieces is still seen as one.
  void Feed(std::string_view piece) {
    for (const char c : piece) {
      if (c == '\0')
        throw CInputError(file_, line_, column_, "a NUL byte, which a text file does not hold");
      // The CR has already counted this line; counting the LF too would put later faults one line
      // too far down for each CRLF.
      if (c == '\n' && afterCr_) {  // the LF of a CRLF
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      if (c == '\n' || c == '\r') {
        ++line_;
        // Restarts at quoted breaks too: the limit is on the physical line, not on the record.
        lineBytes_ = 0;
        // A break inside quotes does not end the field, so the column stays. The next record
        // starts again at 1.
        if (!inQuotes_) column_ = 1;
        continue;
      }
      if (++lineBytes_ > kMaxLineBytes)
        throw CInputError(file_, line_, column_,
                          "the line is longer than " + std::to_string(kMaxLineBytes) +
                              " bytes (1 MiB), the most a line may hold");
      // A doubled quote flips the state twice and so leaves it as it was: "a""b" flips four times
      // and ends outside quotes.
      if (c == '"') inQuotes_ = !inQuotes_;
      else if (c == separator_ && !inQuotes_) ++column_;
    }
  }

 private:
  // A reference, not a copy: the name must outlive the scanner.
  const std::string& file_;
  char separator_;
  int line_ = 1;
  int column_ = 1;
  size_t lineBytes_ = 0;
  bool inQuotes_ = false;
  bool afterCr_ = false;
};

// Splits text into records. A record ends at an unquoted line break; blank
// lines yield no record. Line numbers count every line break, quoted or not.
class CRecordSplitter {
 public:
  CRecordSplitter(const std::string& file, std::string_view text, char separator)
      : file_(file), text_(text), separator_(separator) {
    // Skips the UTF-8 byte order mark, which would otherwise become part of the first header name
    // and hide a quote that opens it.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // Reads the next record into row; answers false at the end of the text.
  bool Next(CCsvRow& row) {
    while (pos_ < text_.size()) {
      // Blank means no byte at all before the break. A line of spaces is a record with one field.
      if (AtLineBreak()) {  // a blank line
        SkipLineBreak();
        continue;
      }
      // Taken before the record is read, because quoted line breaks move line_ on. The record is
      // thus named by the line it starts on.
      row.line = line_;
      row.fields.clear();
      ReadRecord(row);
      return true;
    }
    return false;
  }

 private:
  // Needs pos_ to be inside the text; callers test that first.
  bool AtLineBreak() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }
  void SkipLineBreak() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  void ReadRecord(CCsvRow& row) {
    for (;;) {
      const int column = static_cast<int>(row.fields.size()) + 1;
      // The test of pos_ matters after a separator that ends the text: "a," goes round once more
      // and yields a second, empty field.
      row.fields.push_back(pos_ < text_.size() && text_[pos_] == '"' ? ReadQuoted(column)
                                                                     : ReadPlain(column));
      if (pos_ >= text_.size()) return;
      if (text_[pos_] == separator_) {
        ++pos_;
        continue;
      }
      SkipLineBreak();  // the field readers stop only at a comma or a line break
      return;
    }
  }

  // Blanks are kept as part of the field. A blank before an opening quote therefore makes the
  // field a plain one, and the quote is then refused.
  std::string ReadPlain(int column) {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != separator_ && !AtLineBreak()) {
      if (text_[pos_] == '"')
        throw CInputError(file_, line_, column,
                          "a quote inside an unquoted field (quote the whole field and double "
                          "the quote)");
      ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string ReadQuoted(int column) {
    // An unclosed quote runs to the end of the text, so the fault is reported where the field
    // opened rather than at the last line.
    const int startLine = line_;
    std::string value;
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= text_.size())
        throw CInputError(file_, startLine, column, "a quoted field is not closed");
      const char c = text_[pos_];
      if (c == '"') {
        // Two quotes stand for one: "a""b" gives a"b. A single quote closes the field.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          value += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] != separator_ && !AtLineBreak())
          throw CInputError(file_, line_, column, "text after the closing quote of a field");
        return value;
      }
      if (c == '\r' || c == '\n') {
        // A line break inside quotes belongs to the field, written as found.
        const size_t before = pos_;
        // Also moves line_ on, and steps over a CRLF as one break, so both of its bytes are
        // appended below.
        SkipLineBreak();
        value.append(text_.substr(before, pos_ - before));
        // A quoted field may span many lines, each within the line limit, so it needs a limit of
        // its own.
        if (value.size() > kMaxFieldBytes)
          throw CInputError(file_, startLine, column,
                            "the field is longer than " + std::to_string(kMaxFieldBytes) +
                                " bytes (1 MiB), the most a field may hold");
        continue;
      }
      value += c;
      ++pos_;
      if (value.size() > kMaxFieldBytes)
        throw CInputError(file_, startLine, column,
                          "the field is longer than " + std::to_string(kMaxFieldBytes) +
                              " bytes (1 MiB), the most a field may hold");
    }
  }

  const std::string& file_;
  // A view: the text must stay in place while records are read. The fields themselves are copied
  // out.
  std::string_view text_;
  char separator_;
  size_t pos_ = 0;
  int line_ = 1;
};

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

// column counts from 0 here and from 1 in the message.
[[noreturn]] void FieldError(const CCsvTable& table, const CCsvRow& row, size_t column,
                             const std::string& message) {
  throw CInputError(table.file, row.line, static_cast<int>(column) + 1,
                    message + ColumnName(table, column));
}

// Strips one leading '+', which from_chars does not take.
std::string_view Unsigned(const std::string& text) {
  std::string_view view(text);
  // "+5" becomes "5". "+-5" is left alone, since stripping it would let it pass as -5; "+" alone
  // stays as well and fails to parse. The result points into text and must not outlive it.
  if (view.size() > 1 && view[0] == '+' && view[1] != '-' && view[1] != '+') view.remove_prefix(1);
  return view;
}

}  // namespace

CCsvTable CCsvReader::ReadFile(const std::string& path, char separator) {
  CTextScanner scanner(path, separator);
  bool first = true;
  const std::string text = ReadTextFile(path, [&](std::string_view piece) {
    // Just the first piece holds the start of the file, where a signature stands.
    if (first) CheckFileSignature(path, piece);  // before the NUL bytes of a workbook
    first = false;
    scanner.Feed(piece);
  });
  CheckUtf8Text(path, text);
  CCsvTable table = ParseText(path, text, separator);
  // Taken over the text as read, byte order mark included. Parse sets no digest.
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
  // Text made up of blank lines has no header record either and ends here.
  if (!splitter.Next(table.header)) throw CInputError(file + ": the file is empty (no header row)");
  const size_t width = table.header.fields.size();
  if (width == 1 && separator == ',') CheckSemicolonHeader(table);
  CCsvRow row;
  while (splitter.Next(row)) {
    if (row.fields.size() != width) {
      // Points at the first missing or first surplus field. With 3 header columns, a row of 2
      // fields gives column 3 and a row of 5 gives column 4.
      const int column = static_cast<int>(std::min(row.fields.size(), width)) + 1;
      throw CInputError(file, row.line, column,
                        std::to_string(row.fields.size()) + " fields where the header has " +
                            std::to_string(width));
    }
    // Rows that get here are as wide as the header, so a header column index is valid in each of
    // them.
    table.rows.push_back(row);
  }
  return table;
}

// column must be an index within row. The result is finite; an empty field or anything but a
// complete number throws.
double ParseNumberField(const CCsvTable& table, const CCsvRow& row, size_t column, char decimal) {
  const std::string text = Trimmed(row.fields[column]);
  if (text.empty()) FieldError(table, row, column, "missing value");
  // text stays as the field spells it, for the messages, while the decimal mark is replaced in
  // this copy.
  std::string number = text;
  if (decimal != '.') {
    // Only the chosen decimal mark is taken; a full stop would be ambiguous.
    if (number.find('.') != std::string::npos)
      FieldError(table, row, column,
                 Quoted(text) + " is not a number (the decimal mark is \"" + decimal + "\")");
    // Replaces each mark, so with a decimal comma "1,2,3" becomes "1.2.3". The parse then stops
    // after "1.2" and the field is refused.
    std::replace(number.begin(), number.end(), decimal, '.');
  }
  const std::string_view view = Unsigned(number);
  double value = 0.0;
  // from_chars does not depend on the locale, so the full stop is its decimal mark on any system.
  const auto [end, error] =
      std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range)
    FieldError(table, row, column, Quoted(text) + " is beyond the range of numbers");
  // from_chars accepts a number followed by other text, "12abc" as 12, so the end must be checked
  // as well.
  if (error != std::errc() || end != view.data() + view.size()) {
    // "14,23" read with the full stop as decimal mark: name the option.
    std::string comma = std::string(view);
    // The second parse just chooses the message; the field is refused either way. "1,234,567" has
    // two commas and gets the plain message.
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
  // from_chars also reads the words "inf" and "nan", which would otherwise pass as values.
  if (!std::isfinite(value))
    FieldError(table, row, column, Quoted(text) + " is not a finite number");
  return value;
}

// what names the kind of value in the messages. Base 10 only, with one leading plus or minus sign
// allowed.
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
  // "3.0" stops at the point and is refused, although its value is whole.
  if (error != std::errc() || end != view.data() + view.size())
    FieldError(table, row, column, std::string(what) + " " + Quoted(text) + " is not a whole number");
  return value;
}
