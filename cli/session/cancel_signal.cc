/*
 * Turns SIGINT into a lock-free flag: InstallCancelHandler registers OnInterrupt, whose single
 * atomic store is all the work done in signal context, and CancelRequested reads the flag, which
 * nothing here resets.
 */
#include "cli/session/cancel_signal.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> cancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void OnInterrupt(int) { cancelRequested.store(true); }

}  // namespace

void InstallCancelHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;  // the second Ctrl-C takes the default action
  sigaction(SIGINT, &action, nullptr);
}

bool CancelRequested() { return cancelRequested.load(); }
