/*
 * Moves a cursor through CSV text and hands out one record per call, each field as a view of the
 * text wherever its bytes need no change. Next passes over blank lines and leaves the rest to
 * ReadRecord, which picks ReadQuoted or ReadPlain by the field's first byte and then consumes the
 * separator or line break behind it. They share the position and the line number, and the line
 * number changes only in SkipLineBreak. The stop bounds where a record may start, not where it
 * ends.
 */
#include "cli/input/csv_record_splitter.h"

#include "cli/input/csv_reader.h"
#include "cli/input/input_error.h"

namespace {

[[noreturn]] void FieldTooLong(const std::string& file, int line, int column) {
  throw CInputError(file, line, column,
                    "the field is longer than " + std::to_string(kMaxFieldBytes) +
                        " bytes (1 MiB), the most a field may hold");
}

}  // namespace

// Clamping stop to the text's size lets Next look at the byte at pos_ without a check of its own.
CRecordSplitter::CRecordSplitter(const std::string& file, std::string_view text, char separator,
                                 size_t start, int line, size_t stop)
    : file_(file), text_(text), separator_(separator), pos_(start), line_(line),
      stop_(stop < text.size() ? stop : text.size()) {
  if (start == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CRecordSplitter::Next(CCsvRecord& record) {
  while (pos_ < stop_) {
    // Only a line without a single byte is blank; one of spaces is read as a record.
    if (AtLineBreak()) {  // a blank line
      SkipLineBreak();
      continue;
    }
    // Taken before the fields are read, as a quoted field with line breaks moves line_ on.
    record.line = line_;
    record.fields.clear();
    ReadRecord(record);
    return true;
  }
  return false;
}

void CRecordSplitter::SkipLineBreak() {
  // Steps onto the LF of a CRLF first, so that the pair counts as one line. The caller must
  // already be at a line break.
  if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
  ++line_;
}

void CRecordSplitter::ReadRecord(CCsvRecord& record) {
  for (;;) {
    const size_t index = record.fields.size();
    const int column = static_cast<int>(index) + 1;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      if (record.scratch.size() <= index) record.scratch.resize(index + 1);
      record.fields.push_back(ReadQuoted(column, record.scratch[index]));
    } else {
      record.fields.push_back(ReadPlain(column));
    }
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == separator_) {
      // A separator promises another field even at the end of the text: "a,b," gives three fields,
      // the last one empty.
      ++pos_;
      continue;
    }
    SkipLineBreak();  // the field readers stop only at a separator or a line break
    return;
  }
}

std::string_view CRecordSplitter::ReadPlain(int column) {
  const size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] != separator_ && !AtLineBreak()) {
    if (text_[pos_] == '"')
      throw CInputError(file_, line_, column,
                        "a quote inside an unquoted field (quote the whole field and double "
                        "the quote)");
    ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

std::string_view CRecordSplitter::ReadQuoted(int column, std::string& scratch) {
  // An unclosed or overlong field is reported where it opens, as line_ may be many lines further
  // on by then.
  const int startLine = line_;
  ++pos_;  // the opening quote
  const size_t contentStart = pos_;
  size_t length = 0;  // of the unquoted contents so far
  bool doubled = false;
  for (;;) {
    if (pos_ >= text_.size())
      throw CInputError(file_, startLine, column, "a quoted field is not closed");
    const char c = text_[pos_];
    if (c == '"') {
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
        // A doubled quote counts as the one byte it stands for.
        ++length;
        doubled = true;
        pos_ += 2;
        continue;
      }
      const std::string_view raw = text_.substr(contentStart, pos_ - contentStart);
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] != separator_ && !AtLineBreak())
        throw CInputError(file_, line_, column, "text after the closing quote of a field");
      if (!doubled) return raw;
      // Inside the quotes every quote is the first of a doubled pair.
      scratch.clear();
      // The quote is copied and the extra step passes over its twin: the six raw bytes a""b""
      // become the four bytes a"b".
      for (size_t i = 0; i < raw.size(); ++i) {
        scratch += raw[i];
        if (raw[i] == '"') ++i;
      }
      return scratch;
    }
    if (c == '\r' || c == '\n') {
      // A line break inside quotes belongs to the field, written as found.
      const size_t before = pos_;
      SkipLineBreak();
      length += pos_ - before;
    } else {
      ++length;
      ++pos_;
    }
    if (length > kMaxFieldBytes) FieldTooLong(file_, startLine, column);
  }
}
