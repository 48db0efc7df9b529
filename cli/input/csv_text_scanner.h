#pragma once
// Checks on CSV text as it is read, before it is split into records: no NUL
// byte, and no line longer than kMaxLineBytes. A fault is named by the file,
// its line and its column (the field, counted with the quoting as found).
#include <cstddef>
#include <string>
#include <string_view>

// CTextScanner: the checks byte by byte, with the line, the field and the
// quoting tracked across pieces. Feed raises CInputError at the first fault.
class CTextScanner {
 public:
  CTextScanner(const std::string& file, char separator) : file_(file), separator_(separator) {}
  void Feed(std::string_view piece);

 private:
  const std::string& file_;
  char separator_;
  int line_ = 1;
  int column_ = 1;
  size_t lineBytes_ = 0;
  bool inQuotes_ = false;
  bool afterCr_ = false;
};

// CCsvStreamCheck: the same checks at the speed of a memory search. Each piece
// is searched for a NUL byte and for a line that grows beyond the limit; only
// when one is found are the text read so far and the piece given to a
// CTextScanner, which names the fault exactly as it does.
// REQUIRES: every piece holds at most kMaxLineBytes bytes; before holds the
// text before each piece (the pieces so far) when the piece is checked.
class CCsvStreamCheck {
 public:
  CCsvStreamCheck(const std::string& file, char separator, const std::string& before)
      : file_(file), separator_(separator), before_(before) {}
  void operator()(std::string_view piece);

 private:
  const std::string& file_;
  char separator_;
  const std::string& before_;
  size_t lineBytes_ = 0;  // bytes of the current line so far
};
