#pragma once
// COrvaneApp: the module's application object, started at process attach and
// stopped at process detach by the module's entry point.
#include <windows.h>

class COrvaneApp {
 public:
  // Attach: records the module handle in the module object.
  BOOL InitInstance(HINSTANCE instance);
  // Detach: releases the cached class objects.
  void ExitInstance();
};
