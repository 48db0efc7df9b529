#pragma once
// CPythonWindow: the engines' progress window inside the Python module. It
// keeps the whole report, passes each piece with its fraction to the caller's
// on_message callback (taking the GIL for that call only, under the
// interpreter's own Ctrl-C handling, so that Ctrl-C raises KeyboardInterrupt
// inside a callback that blocks), and answers a cancel poll with true once
// the callback has raised or Ctrl-C has arrived.
// The engine calls it with the GIL released.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "python/interrupt_catcher.h"
#include "report/report_keeping_window.h"

class CPythonWindow : public CReportKeepingWindow {
 public:
  // callback: a callable taking (text, fraction), or None. REQUIRES: the GIL
  // is held for construction and destruction.
  explicit CPythonWindow(pybind11::object callback);

  bool PumpCheckIsCanceled() override;

  // After the estimation, with the GIL held: raises (as pybind11's
  // error_already_set) the exception the callback raised, else
  // KeyboardInterrupt when Ctrl-C arrived during the estimation, whether or
  // not the engine reached a poll after it. Returns when neither happened.
  void RaisePending();

 private:
  void OnPiece(const std::wstring& piece, double progress) override;

  pybind11::object callback_;
  CInterruptCatcher interrupts_;
  // The callback's exception; once it is set the callback is not called again.
  std::optional<pybind11::error_already_set> callbackError_;
};
