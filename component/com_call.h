#pragma once
// ComCall: the one place where a wrapper's failures become an HRESULT with
// error information. Every COM method of the engine classes runs its body
// through it, so no exception ever crosses the interface.
#include <windows.h>

#include <string>

#include "component/orvane_module.h"
#include "foundation/failure_status.h"

// Makes info the thread's error information: interface iid, the ProgID that
// the registry maps clsid to as source (left unset when none is registered)
// and description; no help file or context. Without an error object the call
// does nothing.
void SetComponentErrorInfo(REFCLSID clsid, REFIID iid, const std::wstring& description);

// Runs body(description) with the module state current and answers its code.
// The body answers an HRESULT and may fill description (a failed estimation
// does). An engine error answers its code and message (a non-negative code
// counts as E_FAIL, so that a failure never reads as success); std::bad_alloc
// answers E_OUTOFMEMORY with the engines' out-of-memory text; any other
// failure answers E_FAIL with its own text, or the unknown-failure text
// (CurrentFailureStatus converts). A negative code gets error
// information naming iid, the ProgID of clsid and the description.
template <typename Body>
HRESULT ComCall(REFCLSID clsid, REFIID iid, Body&& body) noexcept {
  CModuleStateGuard state;
  std::wstring description;
  HRESULT hr = E_FAIL;
  try {
    hr = body(description);
  } catch (...) {
    hr = CurrentFailureStatus(description);
    if (hr >= 0) hr = E_FAIL;
  }
  if (FAILED(hr)) SetComponentErrorInfo(clsid, iid, description);
  return hr;
}
