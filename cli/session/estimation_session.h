#pragma once
// CEstimationSession: the host side of one Estimate call. It opens the report
// destination and provides the terminal progress
// window; Conclude turns the engine's answer into completed, cancelled or a
// raised CBasicException.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/data/data_set.h"
#include "cli/output/result_files.h"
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

// Runs engine's estimation for the options o through a session: the report
// streams as it is computed; on completion data takes its values back from
// the engine and results holds the solutions the engine kept. Answers false
// for a cancelled run; a failure raises as Conclude does.
template <class Engine>
bool EstimateAndCollect(Engine& engine, const COptions& o, CDataSet& data, CEstimationResults& results) {
  CEstimationSession session(o);
  std::wstring errorText;
  const int32_t answer = engine.Estimate(session.Window(), errorText);
  if (!session.Conclude(answer, errorText)) return false;
  data.TakeBackValues(engine.CaseStore(), o.threads);
  results.solutions = CollectSolutions(engine.EstimatedRange(), engine);
  return true;
}
