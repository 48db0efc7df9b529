#pragma once
// CTerminalWindow: the engines' progress window on a terminal. Report pieces
// go to the report stream as they arrive, converted to UTF-8 and flushed; an
// optional progress bar with the latest status line is kept on standard
// error. A cancel poll answers true once Ctrl-C was pressed (or, for tests, at
// a given poll). PumpUntilClose returns at once: there is nothing to close.
#include <chrono>
#include <cstdio>
#include <string>

#include "report/status_window.h"

class CTerminalWindow : public IStatusWindow {
 public:
  struct COptions {
    std::FILE* report = stdout;  // receives the report; not owned
    bool progressBar = false;    // draw the bar on standard error
    int cancelAtPoll = 0;        // answer this 1-based poll as a cancel (0: never)
    std::string* copy = nullptr;  // also receives the report as written; not owned
  };
  explicit CTerminalWindow(const COptions& options);

  void ShowProgress(const std::wstring& title) override;
  void AddMessage(const std::wstring& piece, double progress) override;
  bool PumpCheckIsCanceled() override;
  void PumpUntilClose() override {}
  void HideProgress() override;
  void SetStatusMessage(const std::wstring& message) override;

  // Ends the report with a line break when it does not end with one, and
  // flushes it. Call once after the estimation.
  void Finish();

  // Whether a poll was answered with a cancel.
  bool Canceled() const { return canceled_; }
  // The errno of the first failed write or flush of the report, 0 when every
  // one succeeded (a full disk or a closed pipe must not pass for success).
  int ReportError() const { return reportError_; }

 private:
  void WriteReport(const std::string& text);
  void DrawBar(bool force);
  void ClearBar();

  COptions options_;
  // When the report and the bar share one terminal, the report is written up
  // to its last line break only, so the bar always sits on a line of its own;
  // the held tail follows with the next piece or at the end.
  bool holdPartialLine_ = false;
  std::string heldTail_;
  bool endsWithNewline_ = true;
  int reportError_ = 0;
  bool barVisible_ = false;
  bool barShown_ = false;  // between ShowProgress and HideProgress
  std::wstring status_;
  double fraction_ = 0.0;
  int drawnPercent_ = -1;
  std::chrono::steady_clock::time_point lastDraw_{};
  int polls_ = 0;
  bool canceled_ = false;
};
