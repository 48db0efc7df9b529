#pragma once
// Helpers of the Wine host tests: a reference-holding pointer, owned safe
// arrays with builders and readers, the thread's error information, creation
// by ProgID and the module's own exports.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "orvane.h"

template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() { Reset(); }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases the held pointer and answers the slot for a new one.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// An owned safe array (destroyed with the holder).
class CSafeArray {
 public:
  CSafeArray() = default;
  explicit CSafeArray(SAFEARRAY* array) : array_(array) {}
  ~CSafeArray() { Reset(); }
  CSafeArray(const CSafeArray&) = delete;
  CSafeArray& operator=(const CSafeArray&) = delete;
  SAFEARRAY* Get() const { return array_; }
  SAFEARRAY** Address() { return &array_; }
  void Reset() {
    if (array_) SafeArrayDestroy(array_);
    array_ = nullptr;
  }

 private:
  SAFEARRAY* array_ = nullptr;
};

SAFEARRAY* MakeDoubles(std::initializer_list<double> values, LONG lowerBound = 0);
SAFEARRAY* MakeDoubles(const std::vector<double>& values, LONG lowerBound = 0);
SAFEARRAY* MakeLongs(std::initializer_list<LONG> values, LONG lowerBound = 0);
// nullptr entries become null strings; lengths come from the std::wstring, so
// embedded nulls survive.
SAFEARRAY* MakeStrings(const std::vector<const std::wstring*>& values);
SAFEARRAY* MakeStrings(std::initializer_list<const wchar_t*> values);

std::vector<double> Doubles(SAFEARRAY* array);
std::vector<LONG> Longs(SAFEARRAY* array);
LONG LowerBound(SAFEARRAY* array);
VARTYPE ElementType(SAFEARRAY* array);

// The thread's error information, taken (and so cleared).
struct CErrorInfoRead {
  bool present = false;
  std::wstring description;
  std::wstring source;
  GUID guid = GUID_NULL;
};
CErrorInfoRead TakeErrorInfo();
void ClearErrorInfo();

// Checks hr, the error information's description (any non-empty text when
// description is null), source ProgID and GUID.
#define CHECK_COM_ERROR(expectedHr, hr, description, progId, iid) \
  CheckComError(__FILE__, __LINE__, #hr, (expectedHr), (hr), (description), (progId), (iid))
void CheckComError(const char* file, int line, const char* expr, HRESULT expectedHr, HRESULT hr,
                   const wchar_t* description, const wchar_t* progId, REFIID iid);

// Creates the class named by progId and queries riid.
HRESULT CreateByProgId(const wchar_t* progId, REFIID riid, void** ppv);
template <typename T>
void Create(const wchar_t* progId, REFIID riid, TComPtr<T>& object) {
  CreateByProgId(progId, riid, object.PutVoid());
}

// The exports of the loaded Orvane.dll (loaded by COM on first creation).
HMODULE OrvaneModule();
void* OrvaneExport(const char* name);

inline BSTR Bstr(const wchar_t* text) { return SysAllocString(text); }
