#include "python/python_window.h"

namespace py = pybind11;

CPythonWindow::CPythonWindow(py::object callback) : callback_(std::move(callback)) {}

void CPythonWindow::OnPiece(const std::wstring& piece, double progress) {
  if (callback_.is_none() || callbackError_) return;
  py::gil_scoped_acquire gil;
  try {
    {
      // Ctrl-C during the callback is the interpreter's: it raises there.
      const CInterruptCatcher::CPythonHandling python(interrupts_);
      callback_(piece, progress);
    }
    // One that the interpreter caught as the callback returned raises now.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  } catch (py::error_already_set& e) {
    callbackError_ = std::move(e);
  }
}

bool CPythonWindow::PumpCheckIsCanceled() {
  return callbackError_.has_value() || interrupts_.Interrupted();
}

void CPythonWindow::RaisePending() {
  if (callbackError_) {
    py::error_already_set error = std::move(*callbackError_);
    // Emptied before the throw, so a second call does not raise it again.
    callbackError_.reset();
    throw error;
  }
  if (interrupts_.Interrupted()) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
}
