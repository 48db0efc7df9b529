#include "component/com_call.h"

#include <cstring>

void SetComponentErrorInfo(REFCLSID clsid, REFIID iid, const std::wstring& description) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetGUID(iid);
  LPOLESTR progId = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progId)) && progId != nullptr) {
    create->SetSource(progId);
    CoTaskMemFree(progId);
  }
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

std::wstring FailureText(const char* what) {
  constexpr size_t kMaxLength = 254;
  std::wstring text;
  if (what == nullptr) return text;
  const size_t length = strnlen(what, kMaxLength);
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(what[i])));
  return text;
}
