#pragma once
// IStatusWindow: the host's progress window as the engines see it, free of
// platform types (the COM server adapts the host's IClusterStatus to it). An
// engine given a null window builds no report text and polls nothing.
#include <string>

class IStatusWindow {
 public:
  virtual ~IStatusWindow() = default;
  // First call of every estimation, with the plain window title.
  virtual void ShowProgress(const std::wstring& title) = 0;
  // One report piece, with the progress fraction in [0, 1].
  virtual void AddMessage(const std::wstring& piece, double progress) = 0;
  // True only when the host asks to cancel.
  virtual bool PumpCheckIsCanceled() = 0;
  // After the last piece of a run that ended normally; returns once the user
  // has closed the window.
  virtual void PumpUntilClose() = 0;
  // Last call of every estimation, however it ended.
  virtual void HideProgress() = 0;
  // A one-line status, not part of the report.
  virtual void SetStatusMessage(const std::wstring& message) = 0;
};
