#pragma once
// CEnsembleProgress: the state that one ensemble estimation shares between its
// phases: the host's progress window (possibly absent), the cancel flag, the
// result code and the progress counter. Every window call goes through it, so
// that nothing is sent or polled when the host passed no window.
#include <cstdint>
#include <string>

#include "report/status_window.h"

// The result of an estimation that the host cancelled (S_FALSE).
constexpr int32_t kEstimateCanceled = 1;

class CEnsembleProgress {
 public:
  explicit CEnsembleProgress(IStatusWindow* window) : window_(window) {}

  bool HasWindow() const { return window_ != nullptr; }

  void Show(const std::wstring& title);
  void Send(const std::wstring& piece, double fraction);
  void Status(const std::wstring& line);
  void Hide();
  void HoldUntilClosed();

  // Polls the window for a cancel request. On one, sends the cancel line at
  // fraction, sets the cancel flag and the canceled result, and answers true.
  // Without a window it answers false and polls nothing.
  bool PollCancel(double fraction);
  bool Canceled() const { return canceled_; }
  int32_t Result() const { return result_; }

  // The progress counter: one unit per consensus replication, out of total.
  int64_t counter = 0;
  int64_t total = 0;
  // counter / total, held within [0, 1] (retried steps can run the counter
  // past its share); 0 when total is 0.
  double Fraction() const;

 private:
  IStatusWindow* window_;
  bool canceled_ = false;
  int32_t result_ = 0;
};
