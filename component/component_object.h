#pragma once
// TComponentObject<First, Rest...>: reference counting, interface queries and
// aggregation for the engine objects. The object implements the listed
// interfaces; First is its identity (the answer to IID_IUnknown when it is not
// aggregated). Every IUnknown call on those interfaces goes to the controlling
// unknown: the outer object when aggregated, else the object's own inner
// unknown, which holds the reference count. Engine objects live in one
// apartment, so the count is plain. Each object holds one module lock for its
// lifetime.
#include <windows.h>

#include <new>

#include "component/orvane_module.h"

template <typename First, typename... Rest>
class TComponentObject : public First, public Rest... {
 public:
  explicit TComponentObject(IUnknown* outer)
      : inner_(this), controlling_(outer != nullptr ? outer : &inner_), aggregated_(outer != nullptr) {
    Module().Lock();
  }
  virtual ~TComponentObject() { Module().Unlock(); }
  TComponentObject(const TComponentObject&) = delete;
  TComponentObject& operator=(const TComponentObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return controlling_->QueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return controlling_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return controlling_->Release(); }

  // The unknown that owns the reference count (handed to an outer object).
  IUnknown* InnerUnknown() { return &inner_; }

 protected:
  // The interface pointer for riid other than IID_IUnknown, or nullptr.
  virtual void* FindInterface(REFIID riid) = 0;

 private:
  class CInner : public IUnknown {
   public:
    explicit CInner(TComponentObject* owner) : owner_(owner) {}
    virtual ~CInner() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (ppv == nullptr) return E_POINTER;
      *ppv = nullptr;
      if (IsEqualIID(riid, IID_IUnknown)) {
        if (owner_->aggregated_) {
          *ppv = static_cast<IUnknown*>(this);
          AddRef();
          return S_OK;
        }
        *ppv = static_cast<First*>(owner_);
      } else {
        *ppv = owner_->FindInterface(riid);
      }
      if (*ppv == nullptr) return E_NOINTERFACE;
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG left = --references_;
      if (left == 0) delete owner_;
      return left;
    }

   private:
    TComponentObject* owner_;
    ULONG references_ = 0;
  };

  CInner inner_;
  IUnknown* controlling_;
  bool aggregated_;
};

// Creates a T (aggregated with outer when given) and queries it for riid; the
// object is destroyed again when the query fails.
template <typename T>
HRESULT CreateComponentObject(IUnknown* outer, REFIID riid, void** ppv) {
  T* object = nullptr;
  try {
    object = new T(outer);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  IUnknown* inner = object->InnerUnknown();
  inner->AddRef();
  const HRESULT hr = inner->QueryInterface(riid, ppv);
  inner->Release();
  return hr;
}
