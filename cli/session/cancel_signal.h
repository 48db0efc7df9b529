#pragma once
// The Ctrl-C handling of zolv: the first SIGINT only raises a flag, which the
// readers check while loading and the progress window reports at the engine's
// next cancel poll; a second one ends the process as usual.
#include <stdexcept>
#include <string>

// Installs the handler for the rest of the process. Call first thing in main.
void InstallCancelHandler();
// True once SIGINT has arrived.
bool CancelRequested();

// A cancel seen before the estimation started; its text is "cancelled while
// ACTIVITY". main() answers it with exit status 130.
class CCancelledError : public std::runtime_error {
 public:
  explicit CCancelledError(const std::string& activity)
      : std::runtime_error("cancelled while " + activity) {}
};

// Raises CCancelledError(activity) when SIGINT has arrived.
inline void CheckCancel(const std::string& activity) {
  if (CancelRequested()) throw CCancelledError(activity);
}
