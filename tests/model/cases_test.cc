/*
 * Checks the types that hold a case's values, group numbers or ids, and the store that collects
 * cases. Distances, checked access and conversions are tested on single objects first. The store
 * tests then feed labels and cases in different orders: the first non-empty label list or the
 * first accepted case settles the number of variables, and later input must match it. After a
 * refused call the store is read again to show that its count, cases or labels stayed as they
 * were.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "model/case_membership.h"
#include "model/case_store.h"
#include "model/ensemble_case.h"
#include "tests/support/fixtures.h"

namespace {

// Compares both the message and the code of the error f raises. A mismatch or a missing error is
// only recorded, so the caller's later checks still run; an exception of another type is not
// caught here and ends the calling test.
template <typename F>
void ExpectError(F&& f, const std::wstring& message, int32_t code) {
  try {
    f();
    ADD_FAILURE() << "no error raised";
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Message(), message);
    EXPECT_EQ(e.Code(), code);
  }
}

const std::wstring kMismatch = L"The number of variables does not match the expected number.";

TEST(CaseTest, DistanceEqualityAndGroup) {
  CCase a(1, Values({0, 0}));
  CCase b(1, Values({3, 4}));
  CCase copy(a);
  // The root is taken: sqrt(3*3 + 4*4) = 5, not the squared distance 25.
  EXPECT_EQ(a.Distance(b), 5.0);
  // Identity decides here, not equal values: the object itself is at DBL_MAX, so it cannot win a
  // search for its own nearest case, while an equal copy is at 0.
  EXPECT_EQ(a.Distance(a), DBL_MAX);
  EXPECT_EQ(a.Distance(copy), 0.0);

  copy.SetGroup(4, true);
  EXPECT_TRUE(a == copy);  // the group is not compared
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == CCase(2, Values({0, 0})));
  EXPECT_FALSE(a == CCase(1, Values({0, 0, 0})));

  TVector<CCase> list(2);
  list[0] = a;
  list[1] = b;
  const TVector<double> d = a.Distances(list);
  // The list holds a copy of a, not a itself, so the entry is 0 and not DBL_MAX.
  EXPECT_EQ(d[0], 0.0);
  EXPECT_EQ(d[1], 5.0);

  EXPECT_EQ(a.Group(), -1);
  // The result tells whether the group changed: -1 to 2 does, 2 to 2 does not. With true as second
  // argument even an unchanged group gives true.
  EXPECT_TRUE(a.SetGroup(2, false));
  EXPECT_FALSE(a.SetGroup(2, false));
  EXPECT_TRUE(a.SetGroup(2, true));
}

TEST(CaseTest, CheckedAccessAndArithmetic) {
  CCase c(5, Values({1, 2, 3}));
  ExpectError([&] { c[3] = 1; }, L"An attempt was made to access a case variable that does not exist.",
              E_INVALIDARG);
  ExpectError([&] { (void)c[-1]; },
              L"An attempt was made to access a case variable that does not exist.", E_INVALIDARG);
  c += CCase(0, Values({1, 1, 1}));
  c /= 2.0;
  // Addition and division work value by value: (1 + 1) / 2 = 1 and (3 + 1) / 2 = 2.
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[2], 2.0);
  c.Reset(3, 2, 0.5);
  EXPECT_EQ(c.CaseNumber(), 3);
  EXPECT_EQ(c.NumVariables(), 2);
  EXPECT_EQ(c[1], 0.5);
}

TEST(CaseMembershipTest, EntriesByNumberOfGroups) {
  // Solutions 2 to 4 need three entries, the one for k at position k - 2. The fourth value, 9, is
  // surplus and must not become reachable as solution 5.
  CCaseMembership m(7, 2, 4, {3, 1, 2, 9});
  EXPECT_EQ(m.Lookup(2), 3);
  EXPECT_EQ(m.Lookup(3), 1);
  EXPECT_EQ(m.Lookup(4), 2);
  ExpectError([&] { m.Lookup(5); }, L"Trying to access a solution that does not exist.", E_FAIL);
  ExpectError([&] { m.Lookup(1); }, L"Trying to access a solution that does not exist.", E_FAIL);
  CCaseMembership copy = m;
  EXPECT_EQ(copy.Lookup(4), 2);
  EXPECT_EQ(copy.CaseNumber(), 7);
  ExpectError([&] { CCaseMembership().Lookup(0); }, L"Trying to access a solution that does not exist.",
              E_FAIL);
}

TEST(CaseMembershipTest, ShortValueListIsRefused) {
  try {
    // The range 2 to 4 needs three entries and only two are given; the message names the number
    // received.
    CCaseMembership m(7, 2, 4, {3, 1});
    FAIL();
  } catch (const CBasicException& e) {
    EXPECT_EQ(e.Code(), E_FAIL);
    EXPECT_NE(e.Message().find(L"2 group numbers"), std::wstring::npos);
  }
}

TEST(EnsembleCaseTest, IdsAndConversion) {
  TVector<int32_t> ids(3);
  ids[0] = 2;
  ids[1] = 0;
  ids[2] = 5;
  CEnsembleCase e(11, ids);
  EXPECT_EQ(e.NumIds(), 3);
  ExpectError([&] { e[3] = 1; }, L"An attempt was made to access a variable that does not exist.",
              E_INVALIDARG);
  const CCase c = e.ToCase();
  EXPECT_EQ(c.CaseNumber(), 11);
  EXPECT_EQ(c.NumVariables(), 3);
  EXPECT_EQ(c[2], 5.0);
  EXPECT_EQ(c.Group(), -1);
  CEnsembleCase other;
  other = e;
  // Clearing the source after the assignment shows that the other object has its own ids.
  e.Clear();
  EXPECT_EQ(e.NumIds(), 0);
  EXPECT_EQ(other[0], 2);
}

TEST(CaseStoreTest, LabelsThenCases) {
  CCaseStore store;
  store.SetVariableLabels({L"a", L"b", L"c"});
  store.AddCase(1, Values({1, 2, 3}));
  ExpectError([&] { store.AddCase(2, Values({1, 2})); }, kMismatch, E_FAIL);
  EXPECT_EQ(store.NumCases(), 1);
}

TEST(CaseStoreTest, CasesThenLabels) {
  CCaseStore store;
  store.AddCase(1, Values({1, 2, 3, 4}));
  ExpectError([&] { store.SetVariableLabels({L"a", L"b", L"c"}); }, kMismatch, E_FAIL);
  EXPECT_TRUE(store.Labels().empty());
  // The refused list of three left no labels behind, so a list matching the four values is still
  // accepted.
  store.SetVariableLabels({L"a", L"b", L"c", L"d"});
  EXPECT_EQ(store.Labels().size(), 4u);
}

TEST(CaseStoreTest, CasesWithoutValuesKeepEveryLaterCaseWithoutValues) {
  // Stored cases without values would otherwise sit beside cases that have
  // them, and every distance between the two would read past the shorter.
  CCaseStore store;
  store.AddCase(1, Values({}));
  ExpectError([&] { store.SetVariableLabels({L"a", L"b"}); }, kMismatch, E_FAIL);
  ExpectError([&] { store.AddCase(2, Values({1, 2})); }, kMismatch, E_FAIL);
  // This 0 is a settled count. An open count also reads as 0, so only the refusals above tell the
  // two apart.
  EXPECT_EQ(store.NumVariables(), 0);
  EXPECT_EQ(store.NumCases(), 1);
  store.AddCase(3, Values({}));
  store.SetVariableLabels({});
  EXPECT_EQ(store.NumCases(), 2);
}

TEST(CaseStoreTest, ARefusedValueLeavesTheCountOpen) {
  CCaseStore store;
  // The infinite value refuses the whole case, so its three values must not settle the count; the
  // next case sets it to 2.
  EXPECT_THROW(store.AddCase(1, Values({1, INFINITY, 3})), CBasicException);
  EXPECT_EQ(store.NumVariables(), 0);
  store.AddCase(2, Values({1, 2}));
  EXPECT_EQ(store.NumVariables(), 2);
  EXPECT_EQ(store.NumCases(), 1);
}

TEST(CaseStoreTest, EmptyLabelsLeaveTheCountOpenAndRepeatedNumbersAreKept) {
  CCaseStore store;
  store.SetVariableLabels({});
  EXPECT_EQ(store.NumVariables(), 0);
  store.AddCase(9, Values({1, 2}));
  store.AddCase(9, Values({3, 4}));
  EXPECT_EQ(store.NumVariables(), 2);
  EXPECT_EQ(store.NumCases(), 2);
  EXPECT_EQ(store.Case(1)[0], 3.0);

  // The estimation covers the cases stored up to this call: three are added in all, but only the
  // two numbered 9 come back.
  store.BeginEstimation();
  store.AddCase(10, Values({5, 6}));
  const TVector<CCase> cases = store.EstimationCases();
  EXPECT_EQ(cases.Size(), 2);
  EXPECT_EQ(cases[0].CaseNumber(), 9);
  EXPECT_EQ(cases[1].CaseNumber(), 9);
  EXPECT_THROW(store.Case(3), std::out_of_range);
}

}  // namespace
