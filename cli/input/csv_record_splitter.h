#pragma once
// CRecordSplitter: splits CSV text into records of fields. A record ends at an
// unquoted line break (LF, CRLF or CR); blank lines yield no record. Fields
// may be quoted ("a ""b"", c" with doubled quotes, separators and line breaks
// inside). Line numbers count every line break, quoted or not. Faults raise
// CInputError naming the file, the line and the column (1-based field).
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// One record as the splitter read it. The fields view the text, or, for a
// quoted field with doubled quotes, scratch; they stay valid until the next
// record is read into it.
struct CCsvRecord {
  int line = 0;                         // 1-based line on which the record starts
  std::vector<std::string_view> fields;  // unquoted contents, bytes as read
  std::deque<std::string> scratch;       // unescaped quoted fields, by field (a deque,
                                         // so that growing it moves none)
};

class CRecordSplitter {
 public:
  // Splits text from start, which is line line; a UTF-8 byte order mark is
  // skipped when start is 0. Records that start at or after stop are left
  // alone (npos: the end of the text). REQUIRES: start is the start of the
  // text or follows a line break outside quotes; text and file outlive the
  // splitter.
  CRecordSplitter(const std::string& file, std::string_view text, char separator, size_t start = 0,
                  int line = 1, size_t stop = std::string_view::npos);

  // Reads the next record into record; answers false when no record starts
  // before the stop.
  bool Next(CCsvRecord& record);
  // The position just after the last record read (or the skipped blank lines).
  size_t Position() const { return pos_; }
  int Line() const { return line_; }

 private:
  bool AtLineBreak() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }
  void SkipLineBreak();
  void ReadRecord(CCsvRecord& record);
  std::string_view ReadPlain(int column);
  std::string_view ReadQuoted(int column, std::string& scratch);

  const std::string& file_;
  std::string_view text_;
  char separator_;
  size_t pos_;
  int line_;
  size_t stop_;
};
