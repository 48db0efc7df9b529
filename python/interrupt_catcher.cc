#include "python/interrupt_catcher.h"

#include <pybind11/pybind11.h>

#include <atomic>

namespace py = pybind11;

namespace {

// Counts every SIGINT that arrives while a catcher is installed. A count
// rather than a flag, so that a catcher nested inside another (an estimation
// started from a callback) sees only its own interrupts and leaves the outer
// one's in place.
std::atomic<unsigned long> interruptCount{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free, "changed from a signal handler");

extern "C" void CountInterrupt(int) { interruptCount.fetch_add(1); }

bool DefaultHandlerInPlace() {
  py::module_ threading = py::module_::import("threading");
  if (!threading.attr("current_thread")().is(threading.attr("main_thread")())) return false;
  py::module_ signal = py::module_::import("signal");
  return signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
}

}  // namespace

CInterruptCatcher::CInterruptCatcher() : startCount_(interruptCount.load()) {
  if (!DefaultHandlerInPlace()) return;
  struct sigaction action {};
  action.sa_handler = CountInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

CInterruptCatcher::~CInterruptCatcher() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

CInterruptCatcher::CPythonHandling::CPythonHandling(CInterruptCatcher& catcher) : catcher_(catcher) {
  if (catcher_.installed_) sigaction(SIGINT, &catcher_.previous_, &ours_);
}

CInterruptCatcher::CPythonHandling::~CPythonHandling() {
  if (catcher_.installed_) sigaction(SIGINT, &ours_, nullptr);
}

// A catcher that did not install the handler (another thread, a program's own
// handler) never reports an interrupt: the SIGINTs counted meanwhile belong to
// the main thread's estimation.
bool CInterruptCatcher::Interrupted() const {
  return installed_ && interruptCount.load() != startCount_;
}
