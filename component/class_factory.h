#pragma once
// CClassFactory: the class object of one engine class. It creates engine
// objects through the class entry's creation function, with aggregation, and
// forwards LockServer to the module's lock count. Class objects may be used
// from any apartment, so their reference count is atomic.
#include <windows.h>

#include <atomic>

#include "component/orvane_module.h"

class CClassFactory : public IClassFactory {
 public:
  explicit CClassFactory(FCreateInstance createInstance) : createInstance_(createInstance) {}
  virtual ~CClassFactory() = default;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Refuses a null ppvObject (E_POINTER) and an outer object with any riid but
  // IID_IUnknown (CLASS_E_NOAGGREGATION); otherwise creates and queries.
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

 private:
  std::atomic<ULONG> references_{0};
  FCreateInstance createInstance_;
};
