/*
 * Checks how CProgress passes calls on to a progress window and how it remembers a cancel. One
 * test runs it without a window, the other against a recording window that cancels at a chosen
 * poll, and then compares the recorded calls in order.
 */
#include "report/progress.h"

#include <gtest/gtest.h>

#include "report/report_framing.h"
#include "tests/support/recording_window.h"

using ECall = CRecordingWindow::ECall;

// A null window is a valid way to run: sends are dropped, polls answer false and the result stays
// 0.
TEST(ProgressTest, WithoutAWindowNothingIsSentAndNoCancelIsSeen) {
  CProgress progress(nullptr);
  EXPECT_FALSE(progress.HasWindow());
  progress.Show(L"title");
  progress.Send(L"piece", 0.5);
  progress.Status(L"status");
  progress.HoldUntilClosed();
  progress.Hide();
  EXPECT_FALSE(progress.PollCancel(0.5));
  EXPECT_FALSE(progress.Canceled());
  EXPECT_EQ(progress.Result(), 0);
}

TEST(ProgressTest, EachCallReachesTheWindowAndACancelSendsTheCancelLine) {
  CRecordingWindow window;
  window.CancelAtPoll(2);
  CProgress progress(&window);
  EXPECT_TRUE(progress.HasWindow());
  progress.Show(L"title");
  progress.Send(L"piece", 0.25);
  progress.Status(L"status");
  EXPECT_FALSE(progress.PollCancel(0.25));
  EXPECT_FALSE(progress.Canceled());
  EXPECT_EQ(progress.Result(), 0);
  EXPECT_TRUE(progress.PollCancel(0.75));
  EXPECT_TRUE(progress.Canceled());
  EXPECT_EQ(progress.Result(), kEstimateCanceled);
  // A cancel does not silence the window: holding it open and hiding it still go through.
  progress.HoldUntilClosed();
  progress.Hide();

  const std::vector<CRecordingWindow::CCall>& calls = window.Calls();
  const std::vector<ECall> kinds = {ECall::kShowProgress,        ECall::kAddMessage,
                                    ECall::kSetStatusMessage,    ECall::kPumpCheckIsCanceled,
                                    ECall::kPumpCheckIsCanceled, ECall::kAddMessage,
                                    ECall::kPumpUntilClose,      ECall::kHideProgress};
  // The lines below index into calls, so a wrong count must stop the test first.
  ASSERT_EQ(calls.size(), kinds.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(calls[i].kind, kinds[i]) << i;
  EXPECT_EQ(calls[0].text, L"title");
  EXPECT_EQ(calls[1].text, L"piece");
  EXPECT_EQ(calls[1].progress, 0.25);
  EXPECT_EQ(calls[2].text, L"status");
  // The cancel line is sent by the poll itself and carries that poll's progress, 0.75.
  EXPECT_EQ(calls[5].text, kCanceledByUser);
  EXPECT_EQ(calls[5].progress, 0.75);
}
