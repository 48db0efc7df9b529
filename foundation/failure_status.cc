/*
 * Turns the exception in flight into a status code and a wide text by rethrowing it and sorting it
 * by type. Handlers for standard exceptions widen the narrow message through FailureText. An outer
 * handler catches whatever building the text itself raises.
 */
#include "foundation/failure_status.h"

#include <cstring>
#include <new>
#include <system_error>

namespace {
constexpr size_t kMaxMessageLength = 254;
}

std::wstring FailureText(const char* what) {
  std::wstring text;
  if (what == nullptr) return text;
  const size_t length = strnlen(what, kMaxMessageLength);
  text.reserve(length);
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9 even where char is
  // signed.
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(what[i])));
  return text;
}

int32_t CurrentFailureStatus(std::wstring& errorText) noexcept {
  int32_t code = E_FAIL;
  try {
    try {
      throw;
    } catch (const CBasicException& e) {
      code = e.Code();
      errorText = e.Message();
    } catch (const std::bad_alloc&) {
      code = E_OUTOFMEMORY;
      errorText = kOutOfMemoryMessage;
    } catch (const std::system_error& e) {
      // A thread that cannot be started lacks the memory of its stack.
      const bool memory = e.code() == std::errc::resource_unavailable_try_again;
      code = memory ? E_OUTOFMEMORY : E_FAIL;
      errorText = memory ? std::wstring(kOutOfMemoryMessage) : FailureText(e.what());
    } catch (const std::exception& e) {
      code = E_FAIL;
      errorText = FailureText(e.what());
    } catch (...) {
      code = E_FAIL;
      errorText = kUnknownFailureMessage;
    }
  } catch (...) {
    // Each handler sets code before it touches the text, so the right code survives a failed copy.
    errorText.clear();
  }
  return code;
}
