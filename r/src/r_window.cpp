#include "r_window.h"

#include <R.h>
#include <R_ext/Print.h>
#include <Rinternals.h>

#include "r_text.h"

namespace {

// R_CheckUserInterrupt leaves by a long jump when an interrupt is pending;
// R_ToplevelExec stops that jump at its own frame, so no C++ frame is
// skipped, and answers FALSE when it happened.
void CheckInterrupt(void*) { R_CheckUserInterrupt(); }

}  // namespace

void CRWindow::OnPiece(const std::wstring& piece, double) {
  if (!verbose_) return;
  Rprintf("%s", ToUtf8(piece).c_str());
  R_FlushConsole();
}

bool CRWindow::PumpCheckIsCanceled() {
  if (!interrupted_ && R_ToplevelExec(CheckInterrupt, nullptr) == FALSE) interrupted_ = true;
  return interrupted_;
}
