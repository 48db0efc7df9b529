#pragma once
// CReportKeepingWindow: a progress window for hosts that hand the report back
// as text and show no title, bar or status line (the Python module, the R
// package). It keeps every piece, joined, and passes each one on to
// OnPiece; the host answers the cancel poll.
#include <string>

#include "report/status_window.h"

class CReportKeepingWindow : public IStatusWindow {
 public:
  void ShowProgress(const std::wstring&) override {}
  void AddMessage(const std::wstring& piece, double progress) final {
    report_ += piece;
    OnPiece(piece, progress);
  }
  void PumpUntilClose() override {}
  void HideProgress() override {}
  void SetStatusMessage(const std::wstring&) override {}

  // Every piece sent so far, joined: the report.
  const std::wstring& Report() const { return report_; }

 protected:
  // Called with each piece once it is kept.
  virtual void OnPiece(const std::wstring& piece, double progress) = 0;

 private:
  std::wstring report_;
};
