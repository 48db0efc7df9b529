/*
 * Refuses calls made while an estimation runs: one function throws to its caller, the other turns
 * the same kind of exception into an answer code and text.
 */
#include "report/estimation_scope.h"

#include "foundation/basic_exception.h"
#include "foundation/failure_status.h"

void RefuseDuringEstimation(bool running, const wchar_t* message) {
  if (running) throw CBasicException(message, E_FAIL);
}

int32_t RefuseNestedEstimation(std::wstring& errorText) {
  return RunCatchingFailures(
      []() -> int32_t {
        throw CBasicException(L"An estimation cannot be started while an estimation is running.",
                              E_FAIL);
      },
      errorText);
}
