#pragma once
// CHostProgressWindow: the host's progress window of the tests, a COM object
// implementing IClusterStatus that records every call in order with its
// arguments and answers a cancel at a chosen poll.
#include <windows.h>

#include <string>
#include <vector>

#include "orvane.h"

class CHostProgressWindow : public IClusterStatus {
 public:
  enum class EKind { kShow, kMessage, kPoll, kPumpUntilClose, kHide, kStatus, kOther };
  struct CCall {
    EKind kind;
    std::wstring text;
    double progress;
  };

  CHostProgressWindow() = default;
  virtual ~CHostProgressWindow() = default;

  // The n-th poll (1-based) answers cancel; 0 never cancels.
  void CancelAtPoll(int n) { cancelAtPoll_ = n; }
  // The value written at the cancel poll (VARIANT_TRUE unless changed), so a
  // test can answer a "true" other than -1.
  void AnswerAtCue(VARIANT_BOOL value) { cueAnswer_ = value; }
  // The number of polls whose out value did not arrive as VARIANT_FALSE.
  int PollsEnteredNonZero() const { return pollsEnteredNonZero_; }

  const std::vector<CCall>& Calls() const { return calls_; }
  // Every AddMessage piece, joined in order.
  std::wstring Report() const;
  std::vector<std::wstring> Pieces() const;
  int Count(EKind kind) const;
  ULONG References() const { return references_; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
  STDMETHODIMP_(ULONG) Release() override { return --references_; }  // owned by the test

  STDMETHODIMP SetParentWindow(LONG) override;
  STDMETHODIMP ShowProgress(BSTR bstrTitle) override;
  STDMETHODIMP AddMessage(BSTR bstrText, double dProgress) override;
  STDMETHODIMP UserQuery(BSTR, VARIANT_BOOL* pvbResponse) override;
  STDMETHODIMP PumpCheckIsCanceled(VARIANT_BOOL* pvbCancel) override;
  STDMETHODIMP PumpUntilClose() override;
  STDMETHODIMP HideProgress() override;
  STDMETHODIMP SetFinalReport(BSTR) override;
  STDMETHODIMP SetStatusMessage(BSTR bstrMsg) override;

 private:
  void Record(EKind kind, BSTR text, double progress);

  std::vector<CCall> calls_;
  int polls_ = 0;
  int cancelAtPoll_ = 0;
  VARIANT_BOOL cueAnswer_ = VARIANT_TRUE;
  int pollsEnteredNonZero_ = 0;
  ULONG references_ = 0;
};

// Masks what differs between two runs of the same estimation: the time stamp
// in the title line and the elapsed times.
std::wstring MaskTimes(const std::wstring& report);
