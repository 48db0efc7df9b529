#pragma once
// The rule against an estimation inside an estimation. A host's window may
// call back into the engine while Estimate runs; a second Estimate from there
// would reset the solutions, parameters and cases the running one is using,
// so every engine refuses it before touching anything.
#include <cstdint>
#include <string>

// Marks an engine's estimation as running for the scope of one Estimate.
class CEstimationScope {
 public:
  explicit CEstimationScope(bool& running) : running_(running) { running_ = true; }
  ~CEstimationScope() { running_ = false; }
  CEstimationScope(const CEstimationScope&) = delete;
  CEstimationScope& operator=(const CEstimationScope&) = delete;

 private:
  bool& running_;
};

// What a host's window may not change while an estimation runs, because the
// estimation reads it: raises E_FAIL with message when running.
void RefuseDuringEstimation(bool running, const wchar_t* message);
inline constexpr wchar_t kCasesWhileEstimating[] =
    L"Cases cannot be added while an estimation is running.";
inline constexpr wchar_t kParametersWhileEstimating[] =
    L"Parameters cannot be set while an estimation is running.";
inline constexpr wchar_t kLabelsWhileEstimating[] =
    L"Variable labels cannot be set while an estimation is running.";

// Estimate's answer when an estimation is already running: E_FAIL, with
// "An estimation cannot be started while an estimation is running." in
// errorText. Nothing else is touched, the window included.
int32_t RefuseNestedEstimation(std::wstring& errorText);
