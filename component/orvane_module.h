#pragma once
// COrvaneModule: the state that Orvane.dll shares between all its objects and
// apartments: the count of live engine objects plus server locks (changed
// atomically), the class table with each class object created once and cached,
// and the per-user registration flag. One object per loaded module: Module().
#include <windows.h>

#include <atomic>
#include <string>

// Creates an engine object (aggregated when outer is not null) and queries it
// for riid. REQUIRES: outer is null or riid is IID_IUnknown.
using FCreateInstance = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct CClassEntry {
  const CLSID* clsid;
  int registryScript;  // REGISTRY resource id
  FCreateInstance createInstance;
  std::atomic<IClassFactory*> classObject;  // created on first request, then cached
};

class COrvaneModule {
 public:
  COrvaneModule();
  ~COrvaneModule();
  COrvaneModule(const COrvaneModule&) = delete;
  COrvaneModule& operator=(const COrvaneModule&) = delete;

  // Process attach and detach; detach releases the cached class objects.
  void Attach(HINSTANCE instance);
  void Detach();
  HINSTANCE Instance() const { return instance_; }
  // The full path of the module file.
  std::wstring ModulePath() const;

  // The lock count: live engine objects plus LockServer(TRUE) calls.
  LONG Lock() { return ++lockCount_; }
  LONG Unlock() { return --lockCount_; }
  LONG LockCount() const { return lockCount_; }

  // DllGetClassObject: the cached class object of rclsid queried for riid.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

  // Registration writes to HKEY_CURRENT_USER\Software\Classes once set.
  void SetPerUser() { perUser_ = true; }

  // Every class's registry script in table order, then the type library.
  HRESULT RegisterServer();
  // Every class's script in removal mode, then the type library.
  HRESULT UnregisterServer();

 private:
  HRESULT OpenClassesRoot(HKEY* root) const;
  HRESULT RegisterTypeLibrary() const;
  HRESULT UnregisterTypeLibrary() const;

  std::atomic<LONG> lockCount_{0};
  CClassEntry classes_[3];
  bool perUser_ = false;
  CRITICAL_SECTION classObjectLock_;
  HINSTANCE instance_ = nullptr;
};

COrvaneModule& Module();

// Makes the module the current one of this thread for the duration of one
// wrapper and restores the previous state on every exit, also when calls nest
// (a host's progress window may call another engine object during Estimate).
class CModuleStateGuard {
 public:
  CModuleStateGuard();
  ~CModuleStateGuard();
  CModuleStateGuard(const CModuleStateGuard&) = delete;
  CModuleStateGuard& operator=(const CModuleStateGuard&) = delete;

 private:
  COrvaneModule* previous_;
};
