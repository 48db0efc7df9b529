#pragma once
// CStatusWindowAdapter: the host's IClusterStatus as the engines' IStatusWindow.
// Texts travel as counted strings allocated for one call; the host's result
// codes are not examined, and no reference to the host's object is taken.
#include <windows.h>

#include "orvane.h"
#include "report/status_window.h"

class CStatusWindowAdapter : public IStatusWindow {
 public:
  // REQUIRES: host is not null and outlives the adapter.
  explicit CStatusWindowAdapter(IClusterStatus* host) : host_(host) {}

  void ShowProgress(const std::wstring& title) override;
  void AddMessage(const std::wstring& piece, double progress) override;
  // True only when the host answers VARIANT_TRUE; the answer starts as false.
  bool PumpCheckIsCanceled() override;
  void PumpUntilClose() override;
  void HideProgress() override;
  void SetStatusMessage(const std::wstring& message) override;

 private:
  IClusterStatus* host_;
};
