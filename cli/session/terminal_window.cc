/*
 * Shows an engine's progress on a terminal by interleaving two streams: report text goes to the
 * report stream and a one-line bar is redrawn in place on standard error. AddMessage erases the
 * bar, writes the text and draws the bar again, so the two do not mix on one line. ShowProgress
 * starts the bar and HideProgress ends it. Write failures are not thrown but remembered, for the
 * caller to ask about after Finish.
 */
#include "cli/session/terminal_window.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "cli/session/cancel_signal.h"
#include "cli/input/utf8.h"

namespace {

constexpr int kBarCells = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

CTerminalWindow::CTerminalWindow(const COptions& options) : options_(options) {
  holdPartialLine_ = options_.progressBar && isatty(fileno(options_.report)) &&
                     isatty(STDERR_FILENO);
}

void CTerminalWindow::ShowProgress(const std::wstring& title) {
  status_ = title;
  fraction_ = 0.0;
  barShown_ = options_.progressBar;
  DrawBar(true);
}

void CTerminalWindow::AddMessage(const std::wstring& piece, double progress) {
  // A progress that is NaN or infinite leaves the bar where it was, so a message can be added
  // without moving it.
  if (std::isfinite(progress)) fraction_ = std::clamp(progress, 0.0, 1.0);
  ClearBar();
  const std::string utf8 = ToUtf8(piece);
  if (options_.copy != nullptr) *options_.copy += utf8;
  std::string text = heldTail_ + utf8;
  heldTail_.clear();
  // Only whole lines are let through: a held "ab" followed by the piece "c\nde" writes "abc\n" and
  // holds "de". A piece without a line break is held entirely.
  if (holdPartialLine_) {
    const size_t lastBreak = text.rfind('\n');
    heldTail_ = lastBreak == std::string::npos ? text : text.substr(lastBreak + 1);
    text.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
  }
  WriteReport(text);
  DrawBar(true);
}

bool CTerminalWindow::PumpCheckIsCanceled() {
  ++polls_;
  // The flag is never reset, so after one canceled poll every later poll answers true as well.
  if (CancelRequested() || (options_.cancelAtPoll > 0 && polls_ == options_.cancelAtPoll))
    canceled_ = true;
  return canceled_;
}

void CTerminalWindow::HideProgress() {
  ClearBar();
  barShown_ = false;
  // With the bar gone, the unfinished line can be written without waiting for its line break.
  WriteReport(heldTail_);
  heldTail_.clear();
}

void CTerminalWindow::SetStatusMessage(const std::wstring& message) {
  status_ = message;
  DrawBar(false);
}

void CTerminalWindow::Finish() {
  WriteReport(heldTail_);
  heldTail_.clear();
  if (!endsWithNewline_) WriteReport("\n");
  errno = 0;
  if (std::fflush(options_.report) != 0 && reportError_ == 0) reportError_ = errno != 0 ? errno : EIO;
}

void CTerminalWindow::WriteReport(const std::string& text) {
  if (text.empty()) return;
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), options_.report) == text.size();
  // The flush comes first in the condition so that it runs even after a short write. Only the
  // first error is kept, and EIO stands in when errno was left at 0, since 0 means success to
  // ReportError.
  if ((std::fflush(options_.report) != 0 || !written) && reportError_ == 0)
    reportError_ = errno != 0 ? errno : EIO;
  endsWithNewline_ = text.back() == '\n';
}

// Draws "[#####-----]  50%  status" over the current line of standard error,
// cut to the terminal's width. Without force, a redraw that would change
// nothing visible but the status is limited to one per kRedrawInterval.
void CTerminalWindow::DrawBar(bool force) {
  if (!barShown_) return;
  const int percent = static_cast<int>(std::floor(fraction_ * 100.0));
  const auto now = std::chrono::steady_clock::now();
  if (!force && percent == drawnPercent_ && now - lastDraw_ < kRedrawInterval) return;
  drawnPercent_ = percent;
  lastDraw_ = now;

  // Rounded down, so the bar is full only at 1.0; a fraction of 0.5 gives 15 filled cells and 15
  // empty ones.
  const int filled = static_cast<int>(std::floor(fraction_ * kBarCells));
  std::wstring line = L"[" + std::wstring(static_cast<size_t>(filled), L'#') +
                      std::wstring(static_cast<size_t>(kBarCells - filled), L'-') + L"] ";
  wchar_t number[8];
  std::swprintf(number, 8, L"%3d%%  ", percent);
  line += number;
  line += status_;
  // One column is left free so that the line does not wrap; after a wrap, the carriage return
  // would reach only the last row and leave the rest behind.
  const size_t width = static_cast<size_t>(std::max(TerminalColumns() - 1, 10));
  if (line.size() > width) line.resize(width);
  std::string bytes = "\r";
  // The escape sequence erases to the end of the line, removing what remains of a longer earlier
  // status.
  bytes.append(ToUtf8(line)).append("\x1b[K");
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
  barVisible_ = true;
}

void CTerminalWindow::ClearBar() {
  if (!barVisible_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  barVisible_ = false;
}
