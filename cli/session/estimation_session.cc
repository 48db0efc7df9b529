/*
 * Wraps one estimation in a terminal window: the constructor writes the preamble before the window
 * exists, so that it precedes the report, and Conclude ends the report and sorts the answer into
 * failed (negative), completed (0) or cancelled (positive).
 */
#include "cli/session/estimation_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/input/input_error.h"
#include "cli/session/standard_output.h"
#include "foundation/basic_exception.h"

CEstimationSession::CEstimationSession(const COptions& options) : reportName_(options.reportFile) {
  if (!options.preamble.empty()) WriteStandardOutput(options.preamble);
  CTerminalWindow::COptions window;
  window.report = options.reportStream != nullptr ? options.reportStream : stdout;
  window.progressBar = !options.quiet && (options.progress || isatty(STDERR_FILENO));
  window.cancelAtPoll = options.cancelAtPoll;
  window.copy = options.reportCopy;
  window_ = std::make_unique<CTerminalWindow>(window);
}

bool CEstimationSession::Conclude(int32_t answer, const std::wstring& errorText) {
  window_->Finish();
  if (answer < 0)
    throw CBasicException(errorText.empty() ? L"The estimation failed." : errorText, answer);
  // Tested after the engine's own failure, which takes precedence, but before the answer is
  // returned, so a cancelled run whose report could not be written raises too.
  if (window_->ReportError() != 0)
    throw CInputError((reportName_.empty() ? std::string("standard output") : reportName_) +
                      ": cannot write the report (" + std::strerror(window_->ReportError()) + ")");
  return answer == 0;
}
