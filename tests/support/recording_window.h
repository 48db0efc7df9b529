#pragma once
// CRecordingWindow: a progress window that records every call with its
// arguments and can cancel on a scripted poll. Serves every engine test.
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "report/status_window.h"

class CRecordingWindow : public IStatusWindow {
 public:
  enum class ECall { kShowProgress, kAddMessage, kPumpCheckIsCanceled, kPumpUntilClose,
                     kHideProgress, kSetStatusMessage };
  struct CCall {
    ECall kind;
    std::wstring text;      // title, piece or status line
    double progress = 0.0;  // AddMessage only
  };

  // Answers true at the poll with this 1-based number (0: never cancel).
  void CancelAtPoll(int pollNumber) { cancelAtPoll_ = pollNumber; }

  void ShowProgress(const std::wstring& title) override;
  void AddMessage(const std::wstring& piece, double progress) override;
  bool PumpCheckIsCanceled() override;
  void PumpUntilClose() override;
  void HideProgress() override;
  void SetStatusMessage(const std::wstring& message) override;

  const std::vector<CCall>& Calls() const { return calls_; }
  // Every AddMessage piece joined in order: the report.
  std::wstring Report() const;
  std::vector<std::wstring> Pieces() const;
  std::vector<std::wstring> StatusLines() const;
  int Polls() const { return polls_; }
  int Count(ECall kind) const;

 private:
  std::vector<CCall> calls_;
  int cancelAtPoll_ = 0;
  int polls_ = 0;
};

// A clock that stands still (or moves only when told), for reproducible
// seeds, titles and elapsed times.
class CFixedClock : public IClock {
 public:
  explicit CFixedClock(int64_t seconds = 1700000000, CLocalTime local = {2024, 3, 7, 9, 5, 2})
      : seconds_(seconds), local_(local) {}
  int64_t NowSeconds() const override { return seconds_; }
  CLocalTime LocalNow() const override { return local_; }
  void Advance(int64_t seconds) { seconds_ += seconds; }

 private:
  int64_t seconds_;
  CLocalTime local_;
};
