#pragma once
// CInputError: bad usage or bad input data, found before anything is written.
// Its text names the file and, where one applies, the line and the column
// (1-based field number) at fault. main() answers it with exit status 2.
#include <stdexcept>
#include <string>

class CInputError : public std::runtime_error {
 public:
  // An error about the command line or a whole file.
  explicit CInputError(const std::string& message) : std::runtime_error(message) {}
  // An error at a place in a file: "FILE, line L, column C: message".
  CInputError(const std::string& file, int line, int column, const std::string& message)
      : std::runtime_error(file + ", line " + std::to_string(line) + ", column " +
                           std::to_string(column) + ": " + message) {}
};
