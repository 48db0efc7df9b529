/*
 * Builds a COM error object and makes it the calling thread's current error information. Failures
 * are swallowed, since the error report is only an extra.
 */
#include "component/com_call.h"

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
    // SetErrorInfo holds its own reference, so this one is given back.
    info->Release();
  }
  create->Release();
}
