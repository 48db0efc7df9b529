/*
 * Loads six cases that form two groups into an engine and checks what comes back. AddTwoGroups
 * passes labels and cases in safe arrays with a chosen lower bound, CheckTwoGroupSolution compares
 * memberships and means with the expected constants whichever number each group received, and
 * CheckRange checks the span of group counts.
 */
#include "tests/component/engine_fixture.h"

#include "tests/component/com_test_support.h"
#include "tests/component/host_check.h"

bool AddTwoGroups(IClusterEngine* engine, LONG lowerBound) {
  SAFEARRAYBOUND bound = {2, lowerBound};
  CSafeArray labels(SafeArrayCreate(VT_BSTR, 1, &bound));
  const wchar_t* names[2] = {L"x", L"y"};
  for (LONG i = 0; i < 2; ++i) {
    LONG index = lowerBound + i;
    BSTR s = SysAllocString(names[i]);
    // The array stores its own copy of the string, so s is still freed here.
    SafeArrayPutElement(labels.Get(), &index, s);
    SysFreeString(s);
  }
  bool ok = engine->SetVariableLabels(labels.Address()) == S_OK;
  for (int c = 0; c < 6; ++c) {
    CSafeArray values(MakeDoubles({kTwoGroupCases[c][0], kTwoGroupCases[c][1]}, lowerBound));
    VARIANT_BOOL success = VARIANT_FALSE;
    // AddCase stands before && ok, so later cases are still added after one fails.
    ok = engine->AddCase(kTwoGroupCaseNumbers[c], values.Address(), nullptr, &success) == S_OK && ok &&
         success == VARIANT_TRUE;
  }
  return ok;
}

void CheckTwoGroupSolution(IClusterResults* results, LONG expectedFirstGroup) {
  CSafeArray means, cases, groups;
  CHECK_HR(S_OK, results->GetGroups(2, means.Address(), cases.Address(), groups.Address()));
  CHECK_EQ(Longs(cases.Get()), std::vector<LONG>(kTwoGroupCaseNumbers, kTwoGroupCaseNumbers + 6));
  const std::vector<LONG> memberships = Longs(groups.Get());
  CHECK_EQ(memberships.size(), 6u);
  if (memberships.size() != 6) return;
  const LONG low = memberships[0];
  if (expectedFirstGroup >= 0) CHECK_EQ(low, expectedFirstGroup);
  CHECK(low == 0 || low == 1);
  // Either numbering passes: low = 1 expects 1,1,1,0,0,0.
  CHECK_EQ(memberships, (std::vector<LONG>{low, low, low, 1 - low, 1 - low, 1 - low}));
  const std::vector<double> m = Doubles(means.Get());
  CHECK_EQ(m.size(), 4u);
  if (m.size() != 4) return;
  // Means lie group by group, two each: low = 1 takes m[2] and m[3].
  const std::vector<double> lowMeans(m.begin() + 2 * low, m.begin() + 2 * low + 2);
  const std::vector<double> highMeans(m.begin() + 2 * (1 - low), m.begin() + 2 * (1 - low) + 2);
  CHECK_EQ(lowMeans, kLowGroupMeans);
  CHECK_EQ(highMeans, kHighGroupMeans);
}

void CheckRange(IClusterResults* results, LONG min, LONG max) {
  // Starting values that differ from the expected ones expose an output left unwritten.
  LONG lo = ~min, hi = ~max;
  CHECK_HR(S_OK, results->GetNumGroups(&lo, &hi));
  CHECK_EQ(lo, min);
  CHECK_EQ(hi, max);
}
