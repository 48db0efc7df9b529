/*
 * Checks that a CCaseMatrix assigned from a store points into the store's block, while one
 * assigned from a case list owns its values and copies them deeply.
 */
#include <gtest/gtest.h>

#include <memory>

#include "model/case_matrix.h"
#include "model/case_store.h"
#include "tests/support/fixtures.h"

namespace {

TEST(CaseMatrixTest, ViewsTheStoresBlockAndCopiesKeepTheirOwnValues) {
  CCaseStore store;
  store.AddCase(7, Values({1, 2}));
  store.AddCase(8, Values({3, 4}));
  store.AddCase(9, Values({5, 6}));
  store.BeginEstimation();
  CCaseMatrix view;
  view.Assign(store);
  EXPECT_EQ(view.Data(), store.Values());  // no copy of the values
  EXPECT_EQ(view.NumCases(), 3);
  EXPECT_EQ(view.Row(2)[1], 6.0);
  // Copying a view copies only the pointer, so the store must outlive the copy too.
  const CCaseMatrix viewCopy = view;
  EXPECT_EQ(viewCopy.Data(), store.Values());
  EXPECT_EQ(store.Case(1).CaseNumber(), 8);
  EXPECT_EQ(store.Case(1)[1], 4.0);

  // An owned matrix copied, then destroyed: the copy reads its own values.
  auto owned = std::make_unique<CCaseMatrix>();
  // Takes 2 of the 3 cases, with 2 values each.
  owned->Assign(store.EstimationCases(), 2, 2);
  CCaseMatrix copy(*owned);
  CCaseMatrix assigned;
  assigned = *owned;
  EXPECT_NE(copy.Data(), owned->Data());
  owned.reset();
  for (const CCaseMatrix* m : {&copy, &assigned}) {
    EXPECT_EQ(m->NumCases(), 2);
    EXPECT_EQ(m->Row(1)[0], 3.0);
    EXPECT_EQ(m->Row(1)[1], 4.0);
  }
}

}  // namespace
