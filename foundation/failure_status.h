#pragma once
// The one conversion of a failure into a status code and an error text, used
// by the estimation drivers, the lite runners and the COM wrappers: an engine
// error keeps its message and code; std::bad_alloc gives kOutOfMemoryMessage
// and E_OUTOFMEMORY, and so does a thread that cannot be started
// (std::system_error, resource_unavailable_try_again); another failure that carries a message gives that message
// (cut to 254 characters) and E_FAIL; anything else gives
// kUnknownFailureMessage and E_FAIL.
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/basic_exception.h"

// The text of a failure of no known kind.
inline constexpr wchar_t kUnknownFailureMessage[] = L"An Unknown error has occurred.";

// The status and text for the failure being handled. Never raises: when the
// text cannot be copied, errorText is left empty. REQUIRES: called inside a
// catch block.
int32_t CurrentFailureStatus(std::wstring& errorText) noexcept;

// The descriptive text of a failure that carries a narrow message, cut to at
// most 254 characters; empty for a null what.
std::wstring FailureText(const char* what);

// Runs body (returning an int32_t status) and answers its status, or the
// status of the failure it raised with errorText set. The body raises on
// failure; it never calls RunCatchingFailures itself.
template <typename Body>
int32_t RunCatchingFailures(Body&& body, std::wstring& errorText) {
  try {
    return body();
  } catch (...) {
    return CurrentFailureStatus(errorText);
  }
}
