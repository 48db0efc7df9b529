/*
 * Builds one-dimensional safe arrays from C++ values, reads them back, and turns the thread's COM
 * error object into plain strings that tests can compare. The typed builders and readers share two
 * templates that copy raw bytes, while string arrays are filled element by element. The error
 * check takes the error object off the thread, so it has to run directly after the failing call
 * and can run only once for it. Objects are created by ProgID, and the same path loads the module
 * when its exports are wanted first.
 */
#include "tests/component/com_test_support.h"

#include <cstring>

#include "tests/component/host_check.h"

namespace {

// T must have the size and layout of the element that type names, as double has for VT_R8 and LONG
// for VT_I4, because the bytes are copied unconverted.
template <typename T>
SAFEARRAY* MakeVector(VARTYPE type, const T* values, size_t count, LONG lowerBound) {
  SAFEARRAY* array = SafeArrayCreateVector(type, lowerBound, static_cast<ULONG>(count));
  // A count of 0 gives a real, empty array rather than null.
  if (array == nullptr || count == 0) return array;
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  std::memcpy(data, values, count * sizeof(T));
  SafeArrayUnaccessData(array);
  return array;
}

template <typename T>
std::vector<T> Read(SAFEARRAY* array) {
  std::vector<T> values;
  if (array == nullptr) return values;
  // The lower bound plays no part: an array with bounds 1 to 3 fills indexes 0 to 2.
  values.resize(array->rgsabound[0].cElements);
  if (values.empty()) return values;
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  std::memcpy(values.data(), data, values.size() * sizeof(T));
  SafeArrayUnaccessData(array);
  return values;
}

}  // namespace

SAFEARRAY* MakeDoubles(std::initializer_list<double> values, LONG lowerBound) {
  return MakeVector(VT_R8, values.begin(), values.size(), lowerBound);
}

SAFEARRAY* MakeDoubles(const std::vector<double>& values, LONG lowerBound) {
  return MakeVector(VT_R8, values.data(), values.size(), lowerBound);
}

SAFEARRAY* MakeLongs(std::initializer_list<LONG> values, LONG lowerBound) {
  return MakeVector(VT_I4, values.begin(), values.size(), lowerBound);
}

SAFEARRAY* MakeStrings(const std::vector<const std::wstring*>& values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    // The skipped element keeps the null BSTR that a new array starts with.
    if (values[i] == nullptr) continue;
    BSTR s = SysAllocStringLen(values[i]->data(), static_cast<UINT>(values[i]->size()));
    SafeArrayPutElement(array, &i, s);  // copies the string
    SysFreeString(s);
  }
  return array;
}

SAFEARRAY* MakeStrings(std::initializer_list<const wchar_t*> values) {
  std::vector<std::wstring> texts;
  texts.reserve(values.size());
  // The pointers built below point into texts, so it is filled completely first. The empty text
  // for a null entry keeps the indexes of both lists aligned.
  for (const wchar_t* v : values) texts.emplace_back(v ? v : L"");
  std::vector<const std::wstring*> pointers;
  size_t index = 0;
  for (const wchar_t* v : values) {
    pointers.push_back(v ? &texts[index] : nullptr);
    ++index;
  }
  return MakeStrings(pointers);
}

std::vector<double> Doubles(SAFEARRAY* array) { return Read<double>(array); }
std::vector<LONG> Longs(SAFEARRAY* array) { return Read<LONG>(array); }

LONG LowerBound(SAFEARRAY* array) {
  // This value comes back when the call fails, so a failure cannot pass for the usual bound of 0.
  LONG bound = -99;
  SafeArrayGetLBound(array, 1, &bound);
  return bound;
}

VARTYPE ElementType(SAFEARRAY* array) {
  VARTYPE type = VT_EMPTY;
  SafeArrayGetVartype(array, &type);
  return type;
}

CErrorInfoRead TakeErrorInfo() {
  CErrorInfoRead read;
  IErrorInfo* info = nullptr;
  // With no error object the call answers S_FALSE, which SUCCEEDED would accept, hence the exact
  // comparison.
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return read;
  read.present = true;
  BSTR text = nullptr;
  if (SUCCEEDED(info->GetDescription(&text)) && text) read.description = text;
  SysFreeString(text);
  // Reset because the old pointer is already freed; a GetSource that fails without writing it
  // would otherwise cause a second free.
  text = nullptr;
  if (SUCCEEDED(info->GetSource(&text)) && text) read.source = text;
  SysFreeString(text);
  info->GetGUID(&read.guid);
  info->Release();
  return read;
}

void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

void CheckComError(const char* file, int line, const char* expr, HRESULT expectedHr, HRESULT hr,
                   const wchar_t* description, const wchar_t* progId, REFIID iid) {
  CheckHr(file, line, expr, expectedHr, hr);
  const CErrorInfoRead info = TakeErrorInfo();
  if (!info.present) {
    ReportFailure(file, line, std::string(expr) + ": no error information");
    return;
  }
  if (description != nullptr)
    CheckEqual(file, line, "description", Describe(description).c_str(), info.description,
               std::wstring(description));
  else if (info.description.empty())
    ReportFailure(file, line, std::string(expr) + ": empty error description");
  CheckEqual(file, line, "source", Describe(progId).c_str(), info.source, std::wstring(progId));
  CheckEqual(file, line, "guid", Describe(iid).c_str(), info.guid, iid);
}

HRESULT CreateByProgId(const wchar_t* progId, REFIID riid, void** ppv) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

HMODULE OrvaneModule() {
  HMODULE module = GetModuleHandleW(L"Orvane.dll");
  if (module == nullptr) {
    // Make COM load the module.
    TComPtr<IUnknown> object;
    // The result is not checked because the second lookup shows whether the load worked. The
    // handle carries no reference of its own, so callers must not free it.
    CreateByProgId(L"Veltrane.KMeansEngine.1", IID_IUnknown, object.PutVoid());
    module = GetModuleHandleW(L"Orvane.dll");
  }
  return module;
}

void* OrvaneExport(const char* name) {
  HMODULE module = OrvaneModule();
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}
