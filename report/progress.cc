/*
 * Turns the window's cancel answer into a lasting flag that Result() reports.
 */
#include "report/progress.h"

#include "report/report_framing.h"

bool CProgress::PollCancel(double fraction) {
  if (window_ == nullptr || !window_->PumpCheckIsCanceled()) return false;
  canceled_ = true;
  window_->AddMessage(kCanceledByUser, fraction);
  return true;
}
