/*
 * Passes the engines' progress calls on to the host's status object. A call with text first makes
 * a counted copy, which lives until the host has returned and is then freed, also when an
 * exception leaves the function.
 */
#include "component/status_window_adapter.h"

#include "foundation/basic_exception.h"

namespace {

// A counted copy of a text for one call to the host.
class CBstr {
 public:
  // The length is given explicitly, so null characters inside the text are copied too. An empty
  // text yields an allocated empty string, so null means failure.
  explicit CBstr(const std::wstring& text)
      : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (value_ == nullptr) throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
  }
  ~CBstr() { SysFreeString(value_); }
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;
  BSTR Get() const { return value_; }

 private:
  BSTR value_;
};

}  // namespace

void CStatusWindowAdapter::ShowProgress(const std::wstring& title) {
  CBstr text(title);
  host_->ShowProgress(text.Get());
}

void CStatusWindowAdapter::AddMessage(const std::wstring& piece, double progress) {
  CBstr text(piece);
  host_->AddMessage(text.Get(), progress);
}

bool CStatusWindowAdapter::PumpCheckIsCanceled() {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  host_->PumpCheckIsCanceled(&cancel);
  return cancel == VARIANT_TRUE;
}

void CStatusWindowAdapter::PumpUntilClose() { host_->PumpUntilClose(); }

void CStatusWindowAdapter::HideProgress() { host_->HideProgress(); }

void CStatusWindowAdapter::SetStatusMessage(const std::wstring& message) {
  CBstr text(message);
  host_->SetStatusMessage(text.Get());
}
