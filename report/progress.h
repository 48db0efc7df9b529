#pragma once
// CProgress: the host's progress window as one estimation uses it. The host
// may pass no window; then every call does nothing, a cancel poll answers
// false, and HasWindow() tells the engine that no report text need be built.
#include <cstdint>
#include <string>

#include "report/status_window.h"

// What Estimate answers when the host cancelled (S_FALSE).
constexpr int32_t kEstimateCanceled = 1;

class CProgress {
 public:
  // window may be null; it must outlive this object.
  explicit CProgress(IStatusWindow* window) : window_(window) {}

  bool HasWindow() const { return window_ != nullptr; }

  void Show(const std::wstring& title) {
    if (window_ != nullptr) window_->ShowProgress(title);
  }
  void Send(const std::wstring& piece, double fraction) {
    if (window_ != nullptr) window_->AddMessage(piece, fraction);
  }
  void Status(const std::wstring& line) {
    if (window_ != nullptr) window_->SetStatusMessage(line);
  }
  void Hide() {
    if (window_ != nullptr) window_->HideProgress();
  }
  void HoldUntilClosed() {
    if (window_ != nullptr) window_->PumpUntilClose();
  }

  // Polls the window for a cancel request. On one, sends the cancel line
  // (kCanceledByUser) at fraction and answers true; Canceled() then stays true.
  bool PollCancel(double fraction);
  bool Canceled() const { return canceled_; }
  // The estimation's answer so far: kEstimateCanceled after a cancel, else 0.
  int32_t Result() const { return canceled_ ? kEstimateCanceled : 0; }

 private:
  IStatusWindow* window_;
  bool canceled_ = false;
};
