/*
 * Finds NUL bytes and overlong lines in text that arrives in pieces, carrying the length of the
 * unfinished line from one piece to the next. CCsvStreamCheck only searches memory; on a fault it
 * replays the earlier text and the piece through a fresh CTextScanner, which works out the
 * position and raises. Both must agree on what a fault is, or the replay would end without
 * raising.
 */
#include "cli/input/csv_text_scanner.h"

#include <algorithm>
#include <cstring>

#include "cli/input/input_error.h"
#include "cli/input/text_file.h"

void CTextScanner::Fault(const std::string& message) const {
  if (fields_) throw CInputError(file_, line_, column_, message);
  throw CInputError(file_ + ", line " + std::to_string(line_) + ": " + message);
}

void CTextScanner::Feed(std::string_view piece) {
  for (const char c : piece) {
    if (c == '\0') Fault("a NUL byte, which a text file does not hold");
    // The CR has already counted this line. The flag outlives the piece, so a CRLF cut between two
    // pieces still counts once.
    if (c == '\n' && afterCr_) {  // the LF of a CRLF
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    if (c == '\n' || c == '\r') {
      ++line_;
      lineBytes_ = 0;
      // A line break inside quotes leaves the field open, so its column stays.
      if (!inQuotes_) column_ = 1;
      continue;
    }
    if (++lineBytes_ > kMaxLineBytes)
      Fault("the line is longer than " + std::to_string(kMaxLineBytes) +
            " bytes (1 MiB), the most a line may hold");
    if (!fields_) continue;
    if (c == '"') inQuotes_ = !inQuotes_;
    else if (c == separator_ && !inQuotes_) ++column_;
  }
}

void CCsvStreamCheck::operator()(std::string_view piece) {
  const char* data = piece.data();
  const size_t size = piece.size();
  bool fault = std::memchr(data, '\0', size) != nullptr;
  if (!fault) {
    // A line within the piece is shorter than the piece; only the line that
    // runs in from the pieces before can pass the limit.
    const void* lf = std::memchr(data, '\n', size);
    const void* cr = std::memchr(data, '\r', size);
    if (lf == nullptr && cr == nullptr) {
      lineBytes_ += size;
      fault = lineBytes_ > kMaxLineBytes;
    } else {
      // The first break of either kind ends the line carried in from earlier pieces.
      const char* first = lf == nullptr ? static_cast<const char*>(cr)
                          : cr == nullptr ? static_cast<const char*>(lf)
                                          : std::min(static_cast<const char*>(lf), static_cast<const char*>(cr));
      fault = lineBytes_ + static_cast<size_t>(first - data) > kMaxLineBytes;
      const void* lastLf = memrchr(data, '\n', size);
      const void* lastCr = memrchr(data, '\r', size);
      const char* last = std::max(lastLf == nullptr ? data : static_cast<const char*>(lastLf),
                                  lastCr == nullptr ? data : static_cast<const char*>(lastCr));
      // The bytes after the last break begin the next count: for "ab\ncd" that is 5 - 1 - 2 = 2.
      lineBytes_ = size - 1 - static_cast<size_t>(last - data);
    }
  }
  if (!fault) return;
  CTextScanner scanner(file_, separator_);
  scanner.Feed(before_);
  scanner.Feed(piece);  // raises
}
