#pragma once
// Checks on CSV text as it is read, before it is split into records: no NUL
// byte, and no line longer than kMaxLineBytes. A fault is named by the file,
// its line and its column (the field, counted with the quoting as found).
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// CTextScanner: the checks byte by byte, with the line, the field and the
// quoting tracked across pieces. Feed raises CInputError at the first fault.
// Text without fields (such as JSON) is scanned with fields false: then the
// fault is named by the file and the line alone.
class CTextScanner {
 public:
  CTextScanner(const std::string& file, char separator, bool fields = true)
      : file_(file), separator_(separator), fields_(fields) {}
  void Feed(std::string_view piece);

 private:
  [[noreturn]] void Fault(const std::string& message) const;

  const std::string& file_;
  char separator_;
  bool fields_;
  int line_ = 1;
  int column_ = 1;
  size_t lineBytes_ = 0;
  bool inQuotes_ = false;
  bool afterCr_ = false;
};

// The checks on text without fields, as a check for ReadTextFile.
class CLineCheck {
 public:
  explicit CLineCheck(std::string file) : file_(std::move(file)), scanner_(file_, '\0', false) {}
  CLineCheck(const CLineCheck&) = delete;
  CLineCheck& operator=(const CLineCheck&) = delete;
  void operator()(std::string_view piece) { scanner_.Feed(piece); }

 private:
  std::string file_;
  CTextScanner scanner_;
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
