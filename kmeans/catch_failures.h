#pragma once
// The one place where the k-means engine turns a failure into the status code
// and error text that Estimate and the lite runner hand back.
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/basic_exception.h"

// Returns body()'s status. A CBasicException gives its code and message; any
// other library exception E_FAIL and its own text (at most 254 characters);
// anything else E_FAIL and "An Unknown error has occurred.".
template <typename Body>
int32_t CatchFailures(Body&& body, std::wstring& errorText) {
  try {
    return body();
  } catch (const CBasicException& e) {
    errorText = e.Message();
    return e.Code();
  } catch (const std::exception& e) {
    errorText.clear();
    for (const char* p = e.what(); *p != '\0' && errorText.size() < 254; ++p)
      errorText.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return E_FAIL;
  } catch (...) {
    errorText = L"An Unknown error has occurred.";
    return E_FAIL;
  }
}
