/*
 * Connects the loading and unloading of the DLL to the module object: DllMain passes process
 * attach and detach to theApp, which records the instance handle or drops the cached class
 * objects.
 */
#include "component/orvane_app.h"

#include "component/orvane_module.h"

namespace {
COrvaneApp theApp;
}

BOOL COrvaneApp::InitInstance(HINSTANCE instance) {
  Module().Attach(instance);
  return TRUE;
}

void COrvaneApp::ExitInstance() { Module().Detach(); }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      return theApp.InitInstance(instance);
    case DLL_PROCESS_DETACH:
      theApp.ExitInstance();
      return TRUE;
    default:
      return TRUE;
  }
}
