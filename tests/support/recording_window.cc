/*
 * Appends each window call to one list in order of arrival; the report, pieces, status lines and
 * counts are then read back by filtering that list by kind.
 */
#include "tests/support/recording_window.h"

void CRecordingWindow::ShowProgress(const std::wstring& title) {
  calls_.push_back({ECall::kShowProgress, title});
}
void CRecordingWindow::AddMessage(const std::wstring& piece, double progress) {
  calls_.push_back({ECall::kAddMessage, piece, progress});
}
bool CRecordingWindow::PumpCheckIsCanceled() {
  calls_.push_back({ECall::kPumpCheckIsCanceled, L""});
  ++polls_;
  // The poll is counted before the comparison, so numbering starts at 1. After CancelAtPoll(3) on
  // a new window the answers are false, false, true, then false again: the cancel is reported
  // once, not held.
  return cancelAtPoll_ != 0 && polls_ == cancelAtPoll_;
}
void CRecordingWindow::PumpUntilClose() { calls_.push_back({ECall::kPumpUntilClose, L""}); }
void CRecordingWindow::HideProgress() { calls_.push_back({ECall::kHideProgress, L""}); }
void CRecordingWindow::SetStatusMessage(const std::wstring& message) {
  calls_.push_back({ECall::kSetStatusMessage, message});
}

std::wstring CRecordingWindow::Report() const {
  std::wstring report;
  // Pieces are joined without a separator, so any line breaks must come from the pieces
  // themselves.
  for (const CCall& c : calls_)
    if (c.kind == ECall::kAddMessage) report += c.text;
  return report;
}
std::vector<std::wstring> CRecordingWindow::Pieces() const {
  std::vector<std::wstring> pieces;
  for (const CCall& c : calls_)
    if (c.kind == ECall::kAddMessage) pieces.push_back(c.text);
  return pieces;
}
std::vector<std::wstring> CRecordingWindow::StatusLines() const {
  std::vector<std::wstring> lines;
  for (const CCall& c : calls_)
    if (c.kind == ECall::kSetStatusMessage) lines.push_back(c.text);
  return lines;
}
int CRecordingWindow::Count(ECall kind) const {
  int n = 0;
  for (const CCall& c : calls_)
    if (c.kind == kind) ++n;
  return n;
}
