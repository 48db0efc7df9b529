#pragma once
// The one place where the estimation drivers and the lite runners turn a
// failure into a status code and an error text: an engine error keeps its
// message and code; std::bad_alloc gives kOutOfMemoryMessage and E_OUTOFMEMORY;
// another failure that carries a message gives that message
// (cut to 254 characters) and E_FAIL; anything else gives "An Unknown error
// has occurred." and E_FAIL.
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/basic_exception.h"

// The status and text for the failure being handled. REQUIRES: called inside
// a catch block.
int32_t CurrentFailureStatus(std::wstring& errorText);

// Runs body (returning an int32_t status) and answers its status, or the
// status of the failure it raised with errorText set.
template <typename Body>
int32_t RunCatchingFailures(Body&& body, std::wstring& errorText) {
  try {
    return body();
  } catch (...) {
    return CurrentFailureStatus(errorText);
  }
}
