#include "ensemble/ensemble_progress.h"

#include "report/report_framing.h"

void CEnsembleProgress::Show(const std::wstring& title) {
  if (!window_) return;
  window_->ShowProgress(title);
}

void CEnsembleProgress::Send(const std::wstring& piece, double fraction) {
  if (window_) window_->AddMessage(piece, fraction);
}

void CEnsembleProgress::Status(const std::wstring& line) {
  if (window_) window_->SetStatusMessage(line);
}

void CEnsembleProgress::Hide() {
  // Every end, a refusal of the inputs included, hides the window last.
  if (window_) window_->HideProgress();
}

void CEnsembleProgress::HoldUntilClosed() {
  if (window_) window_->PumpUntilClose();
}

bool CEnsembleProgress::PollCancel(double fraction) {
  if (!window_ || !window_->PumpCheckIsCanceled()) return false;
  canceled_ = true;
  result_ = kEstimateCanceled;
  window_->AddMessage(kCanceledByUser, fraction);
  return true;
}

double CEnsembleProgress::Fraction() const {
  if (total <= 0) return 0.0;
  const double f = static_cast<double>(counter) / static_cast<double>(total);
  return f > 1.0 ? 1.0 : f;
}
