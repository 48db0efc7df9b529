#include "report/tabulation.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "foundation/basic_exception.h"
#include "tests/support/fixtures.h"

namespace {

// The "i vs. j" pairs of every table heading, in order.
std::vector<std::pair<int, int>> Pairs(const std::wstring& text) {
  std::vector<std::pair<int, int>> pairs;
  const std::wstring heading = L"Tabulation of ";
  for (size_t at = text.find(heading); at != std::wstring::npos; at = text.find(heading, at + 1)) {
    int i = 0, j = 0;
    swscanf(text.c_str() + at, L"Tabulation of %d group vs. %d group solutions", &i, &j);
    pairs.emplace_back(i, j);
  }
  return pairs;
}

TEST(TabulationTest, ExactTableText) {
  // Two cases in group 1 of the 2-group solution split over groups 1 and 2 of
  // the 3-group one; a case in group 2 goes to group 3; an unclassified case
  // of the 2-group solution sits in group 3.
  const TVector<int32_t> two = Ints({0, 0, 1, -1});
  const TVector<int32_t> three = Ints({0, 1, 2, 2});
  EXPECT_EQ(Tabulation(2, 3, false, 4, {&two, &three}),
            L"\n\nTabulation of 2 group vs. 3 group solutions"
            L"\n\n          0     1     2     3   Total"
            L"\n       ----  ----  ----  ----    ----"
            L"\n  0 |     0     0     0     1 |     1"
            L"\n  1 |     0     1     1     0 |     2"
            L"\n  2 |     0     0     0     1 |     1"
            L"\n       ----  ----  ----  ----    ----"
            L"\nTotal     0     1     1     2 |     4");
}

TEST(TabulationTest, PairsWithAndWithoutTabulateAll) {
  const TVector<int32_t> one = Ints({0});
  using P = std::vector<std::pair<int, int>>;
  struct {
    int minGroups, maxGroups;
    std::vector<bool> stored;  // per number of groups from the minimum
    bool all;
    P expected;
  } cases[] = {
      {2, 5, {1, 1, 1, 1}, false, P{{2, 3}, {3, 4}, {4, 5}}},
      {2, 5, {1, 1, 1, 1}, true, P{{2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}},
      // Six and seven groups have no solution (five cases).
      {2, 7, {1, 1, 1, 1, 0, 0}, false, P{{2, 3}, {3, 4}, {4, 5}}},
      {2, 7, {1, 1, 1, 1, 0, 0}, true, P{{2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}}},
      // A gap does not make its neighbours adjacent.
      {2, 4, {1, 0, 1}, false, P{}},
      {2, 4, {1, 0, 1}, true, P{{2, 4}}},
      {3, 3, {1}, true, P{}},
      {5, 3, {}, true, P{}},
  };
  for (const auto& c : cases) {
    std::vector<const TVector<int32_t>*> memberships;
    for (bool s : c.stored) memberships.push_back(s ? &one : nullptr);
    const std::wstring text = Tabulation(c.minGroups, c.maxGroups, c.all, 1, memberships);
    EXPECT_EQ(Pairs(text), c.expected) << c.minGroups << ".." << c.maxGroups << " all=" << c.all;
    if (c.expected.empty()) {
      EXPECT_EQ(text, L"");
    }
  }
}

TEST(TabulationTest, WideCountsPushTheRowRight) {
  const int32_t n = 1234567;
  TVector<int32_t> a(n), b(n);
  for (int32_t c = 0; c < n; ++c) a[c] = b[c] = 0;
  const std::wstring text = Tabulation(1, 2, false, n, {&a, &b});
  EXPECT_NE(text.find(L"\n  1 |     01234567     0 |1234567\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"\nTotal     01234567     0 |1234567"), std::wstring::npos);
}

// A range that ends at the largest int32_t value: the loops must end there.
// Only the lowest number of groups has a solution, so no table is written.
TEST(TabulationTest, RangeEndingAtTheLargestNumberOfGroups) {
  const int32_t top = 2147483647;
  const TVector<int32_t> one = Ints({0});
  for (bool tabulateAll : {false, true})
    EXPECT_EQ(Tabulation(top - 2, top, tabulateAll, 1, {&one, nullptr, nullptr}), L"") << tabulateAll;
}

TEST(TabulationTest, MembershipsThatDoNotFitAreRefused) {
  const TVector<int32_t> two = Ints({0, 1});
  const TVector<int32_t> shortList = Ints({0});
  const TVector<int32_t> outOfRange = Ints({0, 3});
  struct {
    std::vector<const TVector<int32_t>*> memberships;
  } cases[] = {{{&two}}, {{&two, &shortList}}, {{&two, &outOfRange}}};
  for (const auto& c : cases) {
    try {
      Tabulation(2, 3, false, 2, c.memberships);
      ADD_FAILURE() << "no exception";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Code(), E_FAIL);
    }
  }
}

}  // namespace
