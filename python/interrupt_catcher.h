#pragma once
// CInterruptCatcher: Ctrl-C during an estimation that runs without the GIL.
// While one is alive on the main thread, SIGINT only counts an interrupt (the
// engine's window reports it at the next cancel poll) instead of going to the
// interpreter's handler, which could not run before the engine returns. The
// previous handler is restored when it ends.
//
// It takes over only from the interpreter's default handler (the one that
// raises KeyboardInterrupt); a handler the program installed itself, and any
// thread but the main one, are left alone. While Python code runs inside the
// estimation (a callback, with the GIL held), CPythonHandling gives the
// interpreter its handler back, so that Ctrl-C raises there as anywhere in
// Python, a blocking time.sleep or input() included.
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

  // The interpreter's handler for the scope of one call into Python, the
  // catcher's again afterwards. A SIGINT that the interpreter caught
  // meanwhile is the interpreter's: it raises KeyboardInterrupt in that call,
  // or at the PyErr_CheckSignals that the caller makes once the scope ends.
  // Nothing changes for a catcher that did not take over. REQUIRES: the GIL
  // is held, on the catcher's thread.
  class CPythonHandling {
   public:
    explicit CPythonHandling(CInterruptCatcher& catcher);
    ~CPythonHandling();
    CPythonHandling(const CPythonHandling&) = delete;
    CPythonHandling& operator=(const CPythonHandling&) = delete;

   private:
    CInterruptCatcher& catcher_;
    struct sigaction ours_ {};
  };

 private:
  bool installed_ = false;
  unsigned long startCount_ = 0;
  struct sigaction previous_ {};
};
