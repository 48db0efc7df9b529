#include "hierarchical/lite_requests.h"

#include <gtest/gtest.h>

#include "hierarchical/linkage_method.h"
#include "tests/support/fixtures.h"

namespace {

using orvane::LM_AVERAGE;
using orvane::LM_COMPLETE;
using orvane::LM_SINGLE;

TEST(LiteRequestsTest, EachPairIsHeldOnceInFirstOrder) {
  CHierLiteRequests requests;
  // Repeats within one list and across lists; the same number under another
  // linkage is another request.
  for (int32_t k : {3, 5, 3, 5, 3}) requests.Add(k, LM_SINGLE);
  for (int32_t k : {3, 8, 7}) requests.Add(k, LM_COMPLETE);
  EXPECT_EQ(requests.Size(), 5);

  CHierLiteResult* single3 = requests.Find(3, LM_SINGLE);
  ASSERT_NE(single3, nullptr);
  EXPECT_EQ(single3->NumGroups(), 3);
  EXPECT_EQ(single3->Linkage(), LM_SINGLE);
  EXPECT_EQ(single3->Memberships().Size(), 0);
  for (const auto& [k, linkage] :
       std::vector<std::pair<int32_t, int32_t>>{{5, LM_SINGLE}, {3, LM_COMPLETE}, {8, LM_COMPLETE},
                                                {7, LM_COMPLETE}}) {
    const CHierLiteResult* r = requests.Find(k, linkage);
    ASSERT_NE(r, nullptr) << k << " " << linkage;
    EXPECT_EQ(r->NumGroups(), k);
    EXPECT_EQ(r->Linkage(), linkage);
  }
  for (const auto& [k, linkage] :
       std::vector<std::pair<int32_t, int32_t>>{{4, LM_SINGLE}, {3, LM_AVERAGE}, {3, 7}})
    EXPECT_EQ(requests.Find(k, linkage), nullptr) << k << " " << linkage;

  // Registering a held pair again keeps what a pass recorded for it.
  single3->Memberships() = Ints({0, 1, 1, 2});
  requests.Add(3, LM_SINGLE);
  EXPECT_EQ(requests.Size(), 5);
  EXPECT_EQ(ToStd(requests.Find(3, LM_SINGLE)->Memberships()), (std::vector<int32_t>{0, 1, 1, 2}));
}

TEST(LiteRequestsTest, SmallestNumberOfGroupsOfALinkage) {
  CHierLiteRequests requests;
  EXPECT_EQ(requests.Smallest(LM_SINGLE, 10), 10);
  requests.Add(6, LM_SINGLE);
  requests.Add(4, LM_SINGLE);
  requests.Add(2, LM_COMPLETE);
  requests.Add(12, LM_AVERAGE);
  EXPECT_EQ(requests.Smallest(LM_SINGLE, 10), 4);
  EXPECT_EQ(requests.Smallest(LM_COMPLETE, 10), 2);
  // A request above the limit (more groups than cases) leaves the limit.
  EXPECT_EQ(requests.Smallest(LM_AVERAGE, 10), 10);
}

}  // namespace
