#include "report/closing_tabulation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;

// The 2-group solution filled into the scratch vector, the 3-group one kept
// by the "engine", no solution for 4 groups; the k asked for, in order, go to
// asked.
void Close(CProgress& progress, std::vector<int32_t>& asked) {
  const TVector<int32_t> kept = Ints({0, 1, 2, 2});
  SendClosingTabulation(progress, 2, 4, true, 4,
                        [&](int32_t k, TVector<int32_t>& scratch) -> const TVector<int32_t>* {
                          asked.push_back(k);
                          if (k == 2) {
                            scratch = Ints({0, 0, 1, -1});
                            return &scratch;
                          }
                          return k == 3 ? &kept : nullptr;
                        });
}

}  // namespace

TEST(ClosingTabulationTest, SendsTheTablesAtTheEndAndHoldsTheWindow) {
  CRecordingWindow window;
  CProgress progress(&window);
  std::vector<int32_t> asked;
  Close(progress, asked);
  EXPECT_EQ(asked, (std::vector<int32_t>{2, 3, 4}));
  // Tabulation's text (its own test holds the table worked by hand) of the
  // two solutions; the pairs with the missing 4-group solution are skipped.
  const TVector<int32_t> two = Ints({0, 0, 1, -1});
  const TVector<int32_t> three = Ints({0, 1, 2, 2});
  const std::wstring tables = Tabulation(2, 3, false, 4, {&two, &three});
  ASSERT_FALSE(tables.empty());
  ASSERT_EQ(window.Calls().size(), 2u);
  EXPECT_EQ(window.Calls()[0].kind, ECall::kAddMessage);
  EXPECT_EQ(window.Calls()[0].text, tables);
  EXPECT_EQ(window.Calls()[0].progress, 1.0);
  EXPECT_EQ(window.Calls()[1].kind, ECall::kPumpUntilClose);
}

TEST(ClosingTabulationTest, NothingWithoutAWindowOrAfterACancel) {
  std::vector<int32_t> asked;
  CProgress quiet(nullptr);
  Close(quiet, asked);
  EXPECT_TRUE(asked.empty());

  CRecordingWindow window;
  window.CancelAtPoll(1);
  CProgress progress(&window);
  ASSERT_TRUE(progress.PollCancel(0.5));
  const size_t before = window.Calls().size();
  Close(progress, asked);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(window.Calls().size(), before);
}

TEST(ClosingTabulationTest, AFaultyMembershipIsRaisedAndTheWindowIsNotHeld) {
  CRecordingWindow window;
  CProgress progress(&window);
  const TVector<int32_t> wrong = Ints({0, 3});
  EXPECT_THROW(SendClosingTabulation(progress, 2, 3, false, 2,
                                     [&](int32_t, TVector<int32_t>&) { return &wrong; }),
               CBasicException);
  EXPECT_EQ(window.Count(ECall::kPumpUntilClose), 0);
  EXPECT_EQ(window.Count(ECall::kAddMessage), 0);
}
