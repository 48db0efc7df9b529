#pragma once
// CBasicException: the engines' one error type, a message for the host and an
// HRESULT-style code (E_FAIL, E_INVALIDARG or E_OUTOFMEMORY). Raised by value,
// caught by const reference.
#include <cstdint>
#include <string>

#include "foundation/error_codes.h"

class CBasicException {
 public:
  CBasicException(std::wstring message, int32_t code) : message_(std::move(message)), code_(code) {}
  virtual ~CBasicException() = default;

  const std::wstring& Message() const { return message_; }
  int32_t Code() const { return code_; }

 private:
  std::wstring message_;
  int32_t code_;
};

// The two texts of a failed allocation. kOutOfMemoryMessage is the one text
// of a failure to allocate, whoever detects it (the matrices, the drivers and
// the component for std::bad_alloc, and the hosts); kBufferMessage is what a
// vector or another flat buffer of the engines says when it cannot be had.
inline constexpr wchar_t kOutOfMemoryMessage[] = L"The requested amount of memory could not be allocated.";
inline constexpr wchar_t kBufferMessage[] = L"Could not allocate buffer";

// Formats text with printf-style wide directives in the classic locale (engine
// messages and report pieces). Wide strings go in with %ls on every platform.
std::wstring FormatText(const wchar_t* format, ...);
