#include "foundation/failure_status.h"

#include <new>

namespace {
constexpr size_t kMaxMessageLength = 254;
}

int32_t CurrentFailureStatus(std::wstring& errorText) {
  try {
    throw;
  } catch (const CBasicException& e) {
    errorText = e.Message();
    return e.Code();
  } catch (const std::bad_alloc&) {
    errorText = kOutOfMemoryMessage;
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    std::wstring text;
    for (const char* p = e.what(); *p != '\0' && text.size() < kMaxMessageLength; ++p)
      text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    errorText = text;
    return E_FAIL;
  } catch (...) {
    errorText = L"An Unknown error has occurred.";
    return E_FAIL;
  }
}
