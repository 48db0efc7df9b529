// The five exports of the in-process server (named in orvane.def).
#include <windows.h>

#include <cwchar>

#include "component/orvane_module.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return Module().GetClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return Module().LockCount() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return Module().RegisterServer(); }

STDAPI DllUnregisterServer() { return Module().UnregisterServer(); }

// "user" (in any case, and nothing more) switches registration to the current
// user's classes for the rest of the module's life. A failed registration is
// undone before its code is returned.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  if (pszCmdLine != nullptr && _wcsicmp(pszCmdLine, L"user") == 0) Module().SetPerUser();
  if (!bInstall) return DllUnregisterServer();
  const HRESULT hr = DllRegisterServer();
  if (FAILED(hr)) DllUnregisterServer();
  return hr;
}
