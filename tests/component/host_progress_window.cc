/*
 * Records the calls an engine makes on its progress window, so that a test can examine them
 * afterwards. The interface methods pass through Record, which appends to one ordered list;
 * Report, Pieces and Count are computed from that list on demand. Only the poll method feeds a
 * scripted answer back to the engine, so a cancel has to be set up before the estimation starts.
 * MaskTimes is a separate helper for comparing reports.
 */
#include "tests/component/host_progress_window.h"

#include <regex>

std::wstring CHostProgressWindow::Report() const {
  std::wstring report;
  for (const CCall& call : calls_)
    if (call.kind == EKind::kMessage) report += call.text;
  return report;
}

std::vector<std::wstring> CHostProgressWindow::Pieces() const {
  std::vector<std::wstring> pieces;
  for (const CCall& call : calls_)
    if (call.kind == EKind::kMessage) pieces.push_back(call.text);
  return pieces;
}

int CHostProgressWindow::Count(EKind kind) const {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const CCall& call : calls_) n += call.kind == kind;
  return n;
}

void CHostProgressWindow::Record(EKind kind, BSTR text, double progress) {
  // The length comes from the BSTR's own prefix, so embedded null characters survive the copy; a
  // null BSTR is recorded as empty text.
  calls_.push_back({kind, text ? std::wstring(text, SysStringLen(text)) : std::wstring(), progress});
}

STDMETHODIMP CHostProgressWindow::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IProgressWindow) &&
      !IsEqualIID(riid, IID_IClusterStatus))
    return E_NOINTERFACE;
  *ppv = static_cast<IClusterStatus*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CHostProgressWindow::SetParentWindow(LONG) {
  Record(EKind::kOther, nullptr, 0);
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::ShowProgress(BSTR bstrTitle) {
  Record(EKind::kShow, bstrTitle, 0);
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::AddMessage(BSTR bstrText, double dProgress) {
  Record(EKind::kMessage, bstrText, dProgress);
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::UserQuery(BSTR, VARIANT_BOOL* pvbResponse) {
  Record(EKind::kOther, nullptr, 0);
  *pvbResponse = VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::PumpCheckIsCanceled(VARIANT_BOOL* pvbCancel) {
  Record(EKind::kPoll, nullptr, 0);
  // Must read the caller's value before the answer overwrites it. The poll counter is then raised
  // before it is compared, so the first poll counts as 1 and a cue of 0 matches none.
  pollsEnteredNonZero_ += *pvbCancel != VARIANT_FALSE;
  *pvbCancel = ++polls_ == cancelAtPoll_ ? cueAnswer_ : VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::PumpUntilClose() {
  Record(EKind::kPumpUntilClose, nullptr, 0);
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::HideProgress() {
  Record(EKind::kHide, nullptr, 0);
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::SetFinalReport(BSTR) {
  Record(EKind::kOther, nullptr, 0);
  return S_OK;
}
STDMETHODIMP CHostProgressWindow::SetStatusMessage(BSTR bstrMsg) {
  Record(EKind::kStatus, bstrMsg, 0);
  return S_OK;
}

std::wstring MaskTimes(const std::wstring& report) {
  // The date and the hour may have one or more digits, while minutes and seconds need exactly two:
  // "(3/7/2024 9:05:00 AM)" becomes "(TIME)".
  static const std::wregex stamp(L"\\(\\d+/\\d+/\\d{4} \\d+:\\d\\d:\\d\\d [AP]M\\)");
  static const std::wregex elapsed(L"The elapsed time for this solution was \\d+:\\d\\d:\\d\\d\\.");
  return std::regex_replace(std::regex_replace(report, stamp, L"(TIME)"), elapsed,
                            L"The elapsed time for this solution was (ELAPSED).");
}
