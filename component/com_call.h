#pragma once
// ComCall: the one place where a wrapper's failures become an HRESULT with
// error information. Every COM method of the engine classes runs its body
// through it, so no exception ever crosses the interface.
#include <windows.h>

#include <exception>
#include <new>
#include <string>

#include "component/orvane_module.h"
#include "foundation/basic_exception.h"

// Makes info the thread's error information: interface iid, the ProgID that
// the registry maps clsid to as source (left unset when none is registered)
// and description; no help file or context. Without an error object the call
// does nothing.
void SetComponentErrorInfo(REFCLSID clsid, REFIID iid, const std::wstring& description);

// The descriptive text of a failure that is not an engine error, cut to at
// most 254 characters.
std::wstring FailureText(const char* what);

// Runs body(description) with the module state current and answers its code.
// The body answers an HRESULT and may fill description (a failed estimation
// does). An engine error answers its code and message (a non-negative code
// counts as E_FAIL, so that a failure never reads as success); std::bad_alloc
// answers E_OUTOFMEMORY with the engines' out-of-memory text; any other
// exception answers E_FAIL with its own text. A negative code gets error
// information naming iid, the ProgID of clsid and the description.
template <typename Body>
HRESULT ComCall(REFCLSID clsid, REFIID iid, Body&& body) noexcept {
  CModuleStateGuard state;
  std::wstring description;
  HRESULT hr = E_FAIL;
  try {
    hr = body(description);
  } catch (const CBasicException& e) {
    hr = e.Code() < 0 ? e.Code() : E_FAIL;
    try {
      description = e.Message();
    } catch (...) {
      description.clear();
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
    try {
      description = kOutOfMemoryMessage;
    } catch (...) {
      description.clear();
    }
  } catch (const std::exception& e) {
    hr = E_FAIL;
    try {
      description = FailureText(e.what());
    } catch (...) {
      description.clear();
    }
  } catch (...) {
    hr = E_FAIL;
    try {
      description = L"An unexpected failure occurred.";
    } catch (...) {
      description.clear();
    }
  }
  if (FAILED(hr)) SetComponentErrorInfo(clsid, iid, description);
  return hr;
}
