#pragma once
// CEstimationSession: the host side of one Estimate call. It opens the report
// destination and provides the terminal progress
// window; Conclude turns the engine's answer into completed, cancelled or a
// raised CBasicException.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/session/options.h"
#include "cli/session/terminal_window.h"

class CEstimationSession {
 public:
  // Writes the report to options.reportStream (standard output when null),
  // after options.preamble on standard output.
  explicit CEstimationSession(const COptions& options);
  CEstimationSession(const CEstimationSession&) = delete;
  CEstimationSession& operator=(const CEstimationSession&) = delete;

  IStatusWindow* Window() { return window_.get(); }

  // Ends the report and interprets Estimate's answer: true when the run
  // completed, false when it was cancelled; a negative answer raises
  // CBasicException with errorText and the answer as its code, and a report
  // that could not be written in full raises CInputError.
  bool Conclude(int32_t answer, const std::wstring& errorText);

 private:
  std::string reportName_;  // --report FILE; empty for standard output
  std::unique_ptr<CTerminalWindow> window_;
};
