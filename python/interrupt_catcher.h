#pragma once
// CInterruptCatcher: Ctrl-C during an estimation that runs without the GIL.
// While one is alive on the main thread, SIGINT only counts an interrupt (the
// engine's window reports it at the next cancel poll) instead of going to the
// interpreter's handler, which could not run before the engine returns. The
// previous handler is restored when it ends.
//
// It takes over only from the interpreter's default handler (the one that
// raises KeyboardInterrupt); a handler the program installed itself, and any
// thread but the main one, are left alone.
#include <csignal>

class CInterruptCatcher {
 public:
  // REQUIRES: the GIL is held.
  CInterruptCatcher();
  ~CInterruptCatcher();
  CInterruptCatcher(const CInterruptCatcher&) = delete;
  CInterruptCatcher& operator=(const CInterruptCatcher&) = delete;

  // True once SIGINT has arrived since construction, and only for a catcher
  // that took over the handler; safe without the GIL.
  bool Interrupted() const;

 private:
  bool installed_ = false;
  unsigned long startCount_ = 0;
  struct sigaction previous_ {};
};
