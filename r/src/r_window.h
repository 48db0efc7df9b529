#pragma once
// CRWindow: the engines' progress window inside the R package. It keeps the
// whole report, echoes each piece to R's console when asked to, and answers a
// cancel poll with true once R has a user interrupt pending (Ctrl-C, or an
// interrupt sent to the process). The engines call it on the thread that
// called Estimate, which is R's own thread here.
#include <string>

#include "report/report_keeping_window.h"

class CRWindow : public CReportKeepingWindow {
 public:
  explicit CRWindow(bool verbose) : verbose_(verbose) {}

  bool PumpCheckIsCanceled() override;

  // Whether a poll found a user interrupt; once it has, every later poll
  // answers true as well.
  bool Interrupted() const { return interrupted_; }

 private:
  void OnPiece(const std::wstring& piece, double progress) override;

  bool verbose_;
  bool interrupted_ = false;
};
