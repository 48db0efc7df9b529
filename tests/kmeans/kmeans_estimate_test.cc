/*
 * Runs CKMeansEngineImpl::Estimate from start to end on small case sets and compares what comes
 * out: the report text piece by piece, the order and progress of the window calls, and the
 * solutions kept for each number of groups. CParams holds one setup, and CEngine loads it with the
 * cases, a fixed clock and a recording window into an engine. Parameters are set before user
 * starts are added, because the engine ties user means to the minimum number of groups in force.
 * The later tests cover failures, calls made into the engine while it is running, and the
 * accessors behind the pairwise section.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kmeans/kmeans_engine_impl.h"
#include "tests/kmeans/test_data.h"
#include "tests/support/recording_window.h"

namespace {

using ECall = CRecordingWindow::ECall;
using namespace orvane;

// The defaults make a short, repeatable run: 2 to 3 groups, one replication, no outliers. The seed
// is 7 and not 0, since 0 would take the seed from the clock. A test changes the fields it is
// about and leaves the rest.
struct CParams {
  int32_t min = 2, max = 3, replications = 1, iterations = 10, minGroupSize = 1;
  double outliers = 0.0;
  int32_t start = SS_DISTANCE, seed = 7;
  bool sorted = false, tabulateAll = false;
};

// Keeps the engine together with what an estimation needs around it, so that a test can look at
// the window and the error text after the call.
struct CEngine {
  CFixedClock clock;
  CKMeansEngineImpl engine;
  CRecordingWindow window;
  std::wstring error;

  // Needs at least one case, because cases[0] gives the number of labels. There is one label per
  // variable; without labels the group means section fails and so does the whole estimation.
  explicit CEngine(const TVector<CCase>& cases, const CParams& p) {
    engine.SetClock(&clock);
    engine.SetVariableLabels(std::vector<std::wstring>(static_cast<size_t>(cases[0].NumVariables()), L"x"));
    for (int32_t i = 0; i < cases.Size(); ++i) engine.AddCase(cases[i].CaseNumber(), cases[i].Variables());
    Set(p);
  }
  // Can be called again between estimations to replace all ten parameters. The designated
  // initialisers have to stay in the order in which the members are declared, or the call does not
  // compile.
  void Set(const CParams& p) {
    engine.SetParameters({.minGroups = p.min,
                          .maxGroups = p.max,
                          .numReplications = p.replications,
                          .maxIterations = p.iterations,
                          .minGroupSize = p.minGroupSize,
                          .outlierDistance = p.outliers,
                          .startStrategy = p.start,
                          .randomSeed = p.seed,
                          .showSortedDeviations = p.sorted,
                          .tabulateAllSolutions = p.tabulateAll});
  }
  // Starts with a fresh window, so calls and pieces belong to the latest estimation alone. It also
  // drops a CancelAtPoll set beforehand, so a test that cancels passes its window to
  // engine.Estimate itself. The result is 0 when finished, 1 when cancelled and E_FAIL on a
  // failure.
  int32_t Estimate() {
    window = CRecordingWindow();
    return engine.Estimate(&window, error);
  }
  std::vector<std::wstring> Pieces() const { return window.Pieces(); }
};

// "\n", the label padded to 38 characters, the value right-aligned in 10.
std::wstring Line(const std::wstring& label, const std::wstring& value) {
  // The label may have at most 38 characters and the value at most 10, since the unsigned
  // subtractions would wrap beyond that. "Minimum number of groups" has 24, so 14 blanks follow
  // it, then 9 blanks and "2".
  return L"\n" + label + std::wstring(38 - label.size(), L' ') +
         std::wstring(10 - value.size(), L' ') + value;
}

// Three close pairs on a line, so three groups have an obvious answer and two groups must join two
// of the pairs.
const TVector<CCase> kSix = Cases({{0}, {1}, {10}, {11}, {20}, {21}});

// User means that are already converged: {0,1} and {10..21} for 2 groups,
// {20,21}, {0,1}, {10,11} for 3 groups (in that order).
CEngine UserMeansEngine(CParams p) {
  p.start = SS_USER_MEAN;
  CEngine e(kSix, p);
  // One set of means is needed for each number of groups in the range, here 2 and 3, and the first
  // set stands for the minimum. 15.5 is the mean of 10, 11, 20 and 21.
  e.engine.AddUserGroupMeans(2, Points({{0.5}, {15.5}}));
  e.engine.AddUserGroupMeans(3, Points({{20.5}, {0.5}, {10.5}}));
  return e;
}

TEST(KMeansEstimate, ReportPiecesAndHostCallsInOrder) {
  CParams p;
  // Turns on the Outliers column and the distance line in the header. The column still shows 0,
  // because both runs converge in their first pass and a first pass leaves no case out.
  p.outliers = 2.5;
  CEngine e = UserMeansEngine(p);
  ASSERT_EQ(e.Estimate(), 0) << e.error;

  const std::wstring rule80(80, L'-');
  // Line starts with a newline of its own, so the extra one before the first parameter leaves a
  // blank line under the title.
  const std::wstring header =
      L"ZOLV (K-Means) Computation (3/7/2024 9:05:02 AM)\n"
      L"=====================================================" +
      (L"\n" + Line(L"Minimum number of groups", L"2")) + Line(L"Maximum number of groups", L"3") +
      Line(L"Number of replications", L"1") + Line(L"Maximum number of iterations", L"10") +
      Line(L"Minimum group size", L"1") + Line(L"Outlier Distance", L"2.50") +
      Line(L"Random number seed", L"7") +
      L"\nUsing user-defined group means as a starting point.\n\n";
  const std::vector<std::wstring> pieces = e.Pieces();
  // The header, then a solution header, a row and a means section for each of the two numbers of
  // groups, then the tabulation: 1 + 2 x 3 + 1 = 8. With one replication there is no pairwise
  // piece between row and means.
  ASSERT_EQ(pieces.size(), 8u);
  EXPECT_EQ(pieces[0], header);
  EXPECT_EQ(pieces[1], L"\n\nSolution for 2 Groups\nStart          Iterations   Outliers   Group sizes\n" + rule80);
  // label, "%5d    " passes, "%7d    " outliers, " %5d" per group
  EXPECT_EQ(pieces[2], L"\nUser Means      " L"    1    " L"      0    " L"     2" L"     4");
  // rfind with position 0 can match at the start only, so comparing with 0 is a test for the
  // prefix; the figures after it are not checked here.
  EXPECT_EQ(pieces[3].rfind(L"\n\nGroup Means and F Ratios\n", 0), 0u);
  EXPECT_EQ(pieces[3].substr(pieces[3].size() - 3), L"\n\n\n");
  EXPECT_EQ(pieces[4], L"\n\nSolution for 3 Groups\nStart          Iterations   Outliers   Group sizes\n" + rule80);
  EXPECT_EQ(pieces[5], L"\nUser Means      " L"    1    " L"      0    " L"     2" L"     2" L"     2");
  EXPECT_EQ(pieces[6].rfind(L"\n\nGroup Means and F Ratios\n", 0), 0u);
  EXPECT_EQ(pieces[7].rfind(L"\n\nTabulation of 2 group vs. 3 group solutions", 0), 0u);

  const auto& calls = e.window.Calls();
  EXPECT_EQ(calls.front().kind, ECall::kShowProgress);
  EXPECT_EQ(calls.front().text, L"ZOLV (K-Means) Computation");
  EXPECT_EQ(calls[1].progress, 0.0);
  ASSERT_GE(calls.size(), 3u);
  // A run that converges early still counts for its full 10 iterations, so the two runs reach 20
  // of 20.
  EXPECT_EQ(calls[calls.size() - 3].progress, 1.0);  // the tabulation
  // After a finished estimation the window stays open until it is closed, and is hidden after
  // that.
  EXPECT_EQ(calls[calls.size() - 2].kind, ECall::kPumpUntilClose);
  EXPECT_EQ(calls.back().kind, ECall::kHideProgress);
  EXPECT_EQ(e.window.Polls(), 0);  // every run converged in its first pass

  int32_t min = 0, max = 0;
  e.engine.GetEstimatedRange(min, max);
  EXPECT_EQ(min, 2);
  EXPECT_EQ(max, 3);
}

// The 3-group means come as 20.5, 0.5, 10.5. Group 1 of the 2-group solution
// ({0, 1}) takes 0.5; group 2 ({10..21}) shares two cases with both 20.5 and
// 10.5, and the tie keeps 20.5 in second place.
TEST(KMeansEstimate, AlignsGroupLabelsWithThePreviousNumberOfGroups) {
  CEngine e = UserMeansEngine(CParams());
  ASSERT_EQ(e.engine.Estimate(nullptr, e.error), 0) << e.error;
  EXPECT_EQ(FirstValues(e.engine.SolutionMeans(2)), (std::vector<double>{0.5, 15.5}));
  EXPECT_EQ(FirstValues(e.engine.SolutionMeans(3)), (std::vector<double>{0.5, 20.5, 10.5}));
  // The memberships are renumbered along with the means: 20 and 21 came in under label 0 and now
  // have 1, 0 and 1 went from label 1 to 0, and 10 and 11 keep 2.
  EXPECT_EQ(ToStd(e.engine.SolutionMemberships(3)), (std::vector<int32_t>{0, 0, 2, 2, 1, 1}));

  // Cases added later are not part of the results.
  e.engine.AddCase(7, Values({5}));
  EXPECT_EQ(e.engine.SolutionMemberships(3).Size(), 6);
}

// 3 groups start from 0, 10, 20 and do not converge in the first pass: its
// poll cancels. The 2-group solution (converged, no poll) stays chosen.
TEST(KMeansEstimate, CancelDuringALaterNumberOfGroupsKeepsTheEarlierSolution) {
  CParams p;
  p.start = SS_USER_MEAN;
  CEngine e(kSix, p);
  e.engine.AddUserGroupMeans(2, Points({{0.5}, {15.5}}));
  e.engine.AddUserGroupMeans(3, Points({{0}, {10}, {20}}));
  // Set on e.window and used through engine.Estimate directly, because e.Estimate would replace
  // the window and lose the request.
  e.window.CancelAtPoll(1);
  ASSERT_EQ(e.engine.Estimate(&e.window, e.error), 1);

  const std::vector<std::wstring> pieces = e.Pieces();
  // The cancelled number of groups still gets its header, the cancel message and a row for the
  // pass it reached, but no means section, and no tabulation follows.
  ASSERT_EQ(pieces.size(), 7u);
  EXPECT_EQ(pieces[4].rfind(L"\n\nSolution for 3 Groups\n", 0), 0u);
  EXPECT_EQ(pieces[5], L"\n*Canceled by user");
  EXPECT_EQ(pieces[6], L"\nUser Means      " L"    1    " L"     2" L"     2" L"     2");
  // Counter: 10 for the converged 2-group run, none for the cancelled pass;
  // total 10 iterations x 2 numbers of groups x 1 replication.
  const auto& calls = e.window.Calls();
  EXPECT_EQ(calls[calls.size() - 3].progress, 0.5);
  EXPECT_EQ(calls.back().kind, ECall::kHideProgress);
  // After a cancel the window is hidden at once, without waiting to be closed.
  EXPECT_EQ(e.window.Count(ECall::kPumpUntilClose), 0);

  EXPECT_TRUE(e.engine.HoldsSolution(2));
  // A written row does not make a solution: the cancelled run is not kept, and the estimated range
  // below ends at 2.
  EXPECT_FALSE(e.engine.HoldsSolution(3));
  int32_t min = 0, max = 0;
  e.engine.GetEstimatedRange(min, max);
  EXPECT_EQ(min, 2);
  EXPECT_EQ(max, 2);
}

// Minimum 2, maximum 6 and 4 cases: 2 and 3 groups with outliers, 4 groups
// without (and D becomes 0), 5 and 6 skipped. Each estimated number of groups
// advances the counter by replications x iterations, each skipped one by the
// iterations: 3 x 20 of 100 before 5 groups, 3 x 20 + 10 before 6.
TEST(KMeansEstimate, MoreGroupsThanCasesAreSkippedAndAsManyTurnOutliersOff) {
  CParams p;
  p.min = 2;
  // Five numbers of groups x 2 replications x 10 iterations make the total of 100 that the
  // progress values below are fractions of.
  p.max = 6;
  p.replications = 2;
  p.outliers = 2.0;
  CEngine e(Cases({{0, 0}, {0, 1}, {5, 5}, {6, 5}}), p);
  ASSERT_EQ(e.Estimate(), 0) << e.error;

  const std::wstring rule80(80, L'-');
  std::vector<std::wstring> headers;
  std::vector<std::pair<std::wstring, double>> skips;
  std::vector<std::wstring> tables;
  for (const auto& call : e.window.Calls()) {
    if (call.kind != ECall::kAddMessage) continue;
    // Solution headers begin with two newlines and skip messages with one, so no text can match
    // both prefixes.
    if (call.text.rfind(L"\n\nSolution for", 0) == 0) headers.push_back(call.text);
    if (call.text.rfind(L"\nSolution for", 0) == 0) skips.emplace_back(call.text, call.progress);
  }
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0], L"\n\nSolution for 2 Groups\nReplication   Start          Iterations   Outliers   Group sizes\n" + rule80);
  // With as many groups as cases the Outliers column is gone from the header. The Replication
  // column stays, as it depends on there being more than one replication.
  EXPECT_EQ(headers[2], L"\n\nSolution for 4 Groups\nReplication   Start          Iterations   Group sizes\n" + rule80);
  ASSERT_EQ(skips.size(), 2u);
  EXPECT_EQ(skips[0].first, L"\nSolution for 5 groups could not be estimated because there are more groups than cases.");
  EXPECT_EQ(skips[0].second, 0.6);
  EXPECT_EQ(skips[1].first, L"\nSolution for 6 groups could not be estimated because there are more groups than cases.");
  EXPECT_EQ(skips[1].second, 0.7);
  const std::wstring report = e.window.Report();
  // The tabulation compares solutions that exist, so it ends with 3 against 4.
  EXPECT_NE(report.find(L"Tabulation of 3 group vs. 4 group"), std::wstring::npos);
  EXPECT_EQ(report.find(L"Tabulation of 4 group vs. 5 group"), std::wstring::npos);
  EXPECT_NE(report.find(L"\n      1       Distance        "), std::wstring::npos);

  // The estimation itself changes the stored parameter, and the change outlasts the call: p still
  // holds 2.0, but the engine does not get it back unless Set is called again.
  EXPECT_EQ(e.engine.Parameters().outlierDistance, 0.0);
  int32_t min = 0, max = 0;
  e.engine.GetEstimatedRange(min, max);
  EXPECT_EQ(min, 2);
  EXPECT_EQ(max, 4);
  EXPECT_FALSE(e.engine.HoldsSolution(5));

  // The next estimation runs without outliers from the start.
  ASSERT_EQ(e.Estimate(), 0);
  EXPECT_NE(e.Pieces()[0].find(L"\nIncluding all cases (no outliers)\nRandom number seed"), std::wstring::npos);
}

// Groups 4 to 6 over 3 cases: three skip messages. Groups 4 to 3: nothing to
// estimate. Either way no solution, an empty tabulation piece at the end.
TEST(KMeansEstimate, NoNumberOfGroupsWithinTheCasesGivesAnEmptyRange) {
  for (int32_t max : {6, 3}) {
    CParams p;
    p.min = 4;
    p.max = max;
    CEngine e(Cases({{0}, {1}, {2}}), p);
    ASSERT_EQ(e.Estimate(), 0) << e.error;
    const std::vector<std::wstring> pieces = e.Pieces();
    // For a maximum of 6 the pieces are the header, three skip messages and the empty tabulation;
    // for 3 they are the header and the empty tabulation.
    ASSERT_EQ(pieces.size(), max == 6 ? 5u : 2u);
    EXPECT_EQ(pieces.back(), L"");
    int32_t min = 0, maxFound = 0;
    e.engine.GetEstimatedRange(min, maxFound);
    // An empty range comes back inverted, the largest int32 as minimum and the smallest as
    // maximum. The smallest is written as a subtraction because 2147483648 does not fit an int
    // literal.
    EXPECT_EQ(min, 2147483647);
    EXPECT_EQ(maxFound, -2147483647 - 1);
  }
}

// Takes the start method out of the replication rows. A newline, six blanks, a one-digit
// replication number and seven blanks fill positions 0 to 14, so the 16-character label begins at
// 15. The length check makes sure that all 16 are there.
std::vector<std::wstring> RowLabels(const std::vector<std::wstring>& pieces) {
  std::vector<std::wstring> labels;
  for (const auto& piece : pieces)
    if (piece.size() > 30 && piece.rfind(L"\n      ", 0) == 0) labels.push_back(piece.substr(15, 16));
  return labels;
}

TEST(KMeansEstimate, RowsNameTheMethodEachReplicationUsed) {
  CParams p;
  p.min = p.max = 2;
  p.replications = 3;
  p.start = SS_MIXED;
  CEngine mixed(kSix, p);
  ASSERT_EQ(mixed.Estimate(), 0);
  // The mixed strategy changes the method from one replication to the next, in this order.
  EXPECT_EQ(RowLabels(mixed.Pieces()),
            (std::vector<std::wstring>{L"Distance        ", L"Hierarchical    ", L"Density         "}));

  p.replications = 2;
  p.start = SS_USER_CASE;
  CEngine user(kSix, p);
  // One start case for each of the six cases, in case order: 0 and 1 in group 1, the others in
  // group 2. The groups count from 1 here, while the memberships read back count from 0. The user
  // groups serve the first replication; the second falls to the hierarchical start.
  for (int32_t g : {1, 1, 2, 2, 2, 2}) user.engine.AddUserStartCase(CCaseMembership(0, 2, 2, {g}));
  ASSERT_EQ(user.Estimate(), 0) << user.error;
  EXPECT_EQ(RowLabels(user.Pieces()),
            (std::vector<std::wstring>{L"User Groups     ", L"Hierarchical    "}));
}

// Two clear groups, which every start method finds: every agreement is 1 and
// the jitter decides. Under the mixed strategy the three starts draw 6 keys
// each; the three jitters are the next three draws.
TEST(KMeansEstimate, PairwiseSectionRanksByJitterAndWarnsWhenNoneQualifies) {
  const TVector<CCase> two = Cases({{0}, {1}, {2}, {20}, {21}, {22}});
  // The C++ standard fixes the sequence of mt19937 for a given seed, so a second generator with
  // the engine's seed can predict its draws.
  std::mt19937 reference(5);
  // 3 starts x 6 cases = 18 draws come before the first jitter. A change in how many numbers a
  // start draws shifts the jitters and can change the expected winner.
  for (int i = 0; i < 18; ++i) reference();
  double jitter[3];
  // The remainder is at most 4294967294, so the jitter runs from 0 to just below 0.001.
  for (double& j : jitter) j = (reference() % 4294967295u) / 4294967295.0 * 0.001;
  int32_t best = 0;
  // The comparison is strict, so equal jitters would leave the lower replication in front.
  for (int32_t r = 1; r < 3; ++r)
    if (jitter[r] > jitter[best]) best = r;
  const wchar_t* names[3] = {L"distance start", L"hierarchical start", L"density start"};

  // Both groups have three cases. A minimum of 3 is met by each replication and a minimum of 4 by
  // none; the warning is then added, but a replication is still named.
  for (int32_t minGroupSize : {3, 4}) {
    CParams p;
    p.min = p.max = 2;
    p.replications = 3;
    p.start = SS_MIXED;
    p.seed = 5;
    p.minGroupSize = minGroupSize;
    CEngine e(two, p);
    ASSERT_EQ(e.Estimate(), 0);
    // The agreement of a replication with itself is printed as dashes. The elapsed time is 0:00:00
    // because the clock does not advance during the run.
    const std::wstring expected =
        std::wstring(L"\n\n\nPairwise Reproducibility of Replicates (2 Groups)\n    |    1     2     3 ") +
        L"\n----+------------------" + L"\n  1 | ----- 100.0 100.0" + L"\n  2 | 100.0 ----- 100.0" +
        L"\n  3 | 100.0 100.0 -----" + L"\n\nAvg | 100.0 100.0 100.0" +
        FormatText(L"\n\nReplication %d (%ls) has the best reproducibility (100.0%%)", best + 1,
                   names[best]) +
        (minGroupSize > 3 ? L"\n\n**Warning: No replication contains the minimum desired group size." : L"") +
        L"\nThe elapsed time for this solution was 0:00:00.\n";
    const std::vector<std::wstring> pieces = e.Pieces();
    ASSERT_EQ(pieces.size(), 8u);  // header, solution header, 3 rows, pairwise, means, tabulation
    EXPECT_EQ(pieces[5], expected);
  }
}

// With one group and no outliers the replications all give the same partition, so agreement cannot
// tell them apart, yet one must be kept and named.
TEST(KMeansEstimate, OneGroupWithSeveralReplicationsStillChoosesOne) {
  CParams p;
  p.min = p.max = 1;
  p.replications = 2;
  CEngine e(kSix, p);
  ASSERT_EQ(e.Estimate(), 0) << e.error;
  EXPECT_TRUE(e.engine.HoldsSolution(1));
  EXPECT_NE(e.window.Report().find(L"Replication 1 (distance start) has the best reproducibility"),
            std::wstring::npos);
}

TEST(KMeansEstimate, OneReplicationHasNoPairwiseSectionNorWarning) {
  CParams p;
  p.min = p.max = 2;
  // Six cases cannot fill a group of 100. With a single replication nothing is ranked, so the size
  // is not held against it: no warning appears and the solution is kept.
  p.minGroupSize = 100;
  CEngine e(kSix, p);
  ASSERT_EQ(e.Estimate(), 0);
  EXPECT_TRUE(e.engine.HoldsSolution(2));
  const std::wstring report = e.window.Report();
  EXPECT_EQ(report.find(L"Pairwise"), std::wstring::npos);
  EXPECT_EQ(report.find(L"Warning"), std::wstring::npos);
  EXPECT_EQ(report.find(L"elapsed time"), std::wstring::npos);
}

TEST(KMeansEstimate, SameSeedSameReportAndSeedZeroReadsTheClock) {
  const TVector<CCase> eight = Cases({{1, 7}, {2, 5}, {9, 1}, {4, 4}, {8, 8}, {0, 3}, {6, 2}, {3, 9}});
  CParams p;
  p.min = 2;
  p.max = 4;
  // The largest number of groups stays below the eight cases. At eight the estimation would set
  // the outlier distance to 0, and the second report of a would differ from its first.
  p.replications = 4;
  p.start = SS_MIXED;
  p.outliers = 3.0;
  // Adds comparisons beyond neighbouring numbers of groups; the heading for 2 against 4 looked for
  // below depends on it.
  p.tabulateAll = true;
  CEngine a(eight, p), b(eight, p);
  ASSERT_EQ(a.Estimate(), 0);
  const std::wstring first = a.window.Report();
  // Repeating on the same engine shows that nothing is carried over from one estimation to the
  // next; b shows the same for a separate engine.
  ASSERT_EQ(a.Estimate(), 0);
  ASSERT_EQ(b.Estimate(), 0);
  EXPECT_EQ(a.window.Report(), first);
  EXPECT_EQ(b.window.Report(), first);
  EXPECT_NE(first.find(L"Tabulation of 2 group vs. 4 group"), std::wstring::npos);

  p.seed = 0;  // clock second 1700000000: seed 1700000000 % 10000 + 1 = 1
  b.Set(p);
  ASSERT_EQ(b.Estimate(), 0);
  // The header prints the seed worked out from the clock and not the 0 that was passed in, so the
  // run can be repeated from its report.
  EXPECT_NE(b.Pieces()[0].find(Line(L"Random number seed", L"1")), std::wstring::npos);
}

// Without a window there is nothing to show or poll, and the random draws must come out the same
// all the same.
TEST(KMeansEstimate, WithoutAWindowTheSameSolutionsAreChosen) {
  CParams p;
  p.replications = 3;
  p.start = SS_RANDOM;
  CEngine a(kSix, p), b(kSix, p);
  ASSERT_EQ(a.Estimate(), 0);
  ASSERT_EQ(b.engine.Estimate(nullptr, b.error), 0);
  for (int32_t k : {2, 3}) {
    EXPECT_EQ(FirstValues(a.engine.SolutionMeans(k)), FirstValues(b.engine.SolutionMeans(k)));
    EXPECT_EQ(ToStd(a.engine.SolutionMemberships(k)), ToStd(b.engine.SolutionMemberships(k)));
  }
}

TEST(KMeansEstimate, FailuresComeBackAsCodeAndTextAndHideTheWindow) {
  // Each row starts from a working engine with kSix and the default parameters, and setup then
  // spoils one thing. reportStarted tells whether the failure comes after the parameter checks,
  // when the window is already showing.
  struct {
    const char* what;
    std::function<void(CEngine&)> setup;
    std::wstring message;
    bool reportStarted;
  } const rows[] = {
      {"parameters never set", [](CEngine& e) { e.engine = CKMeansEngineImpl(); e.engine.AddCase(1, Values({1})); },
       L"The minimum number of groups must be at least 1; it is 0.", false},
      {"no replication", [](CEngine& e) { CParams p; p.replications = 0; e.Set(p); },
       L"The number of replications must be at least 1; it is 0.", false},
      {"no iteration", [](CEngine& e) { CParams p; p.iterations = -1; e.Set(p); },
       L"The maximum number of iterations must be at least 1; it is -1.", false},
      {"unknown strategy", [](CEngine& e) { CParams p; p.start = 9; e.Set(p); },
       L"The start strategy must be one of 0 to 6; it is 9.", false},
      {"user means missing", [](CEngine& e) { CParams p; p.start = SS_USER_MEAN; e.Set(p); },
       L"Cannot find user defined group means.", true},
      {"user means shifted by a new minimum",
       [](CEngine& e) {
         CParams p;
         p.start = SS_USER_MEAN;
         e.Set(p);
         // Stored while the minimum is 2, as the first set. Once the minimum is 3 the first set is
         // looked up for 3 groups, and its two points do not serve for three.
         e.engine.AddUserGroupMeans(2, Points({{0.5}, {15.5}}));
         p.min = 3;
         p.max = 4;
         e.Set(p);  // the 2-group means now stand for 3 groups
       },
       L"Cannot find user defined group means.", true},
      {"user start cases missing",
       [](CEngine& e) {
         CParams p;
         p.start = SS_USER_CASE;
         e.Set(p);
         // The {1, 1} gives this case a group in both the 2-group and the 3-group solution, but
         // the other five cases have no start.
         e.engine.AddUserStartCase(CCaseMembership(1, 2, 3, {1, 1}));
       },
       L"There are 1 user start cases for 6 cases; a user start case is needed for every case, "
       L"in case order.",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CEngine e(kSix, CParams());
    row.setup(e);
    EXPECT_EQ(e.Estimate(), E_FAIL);
    EXPECT_EQ(e.error, row.message);
    // The window is hidden even when the failure came before it was shown.
    EXPECT_EQ(e.window.Calls().back().kind, ECall::kHideProgress);
    EXPECT_EQ(e.window.Count(ECall::kPumpUntilClose), 0);
    EXPECT_EQ(e.window.Count(ECall::kShowProgress), row.reportStarted ? 1 : 0);
  }

  // Without labels the group means section cannot be written.
  CKMeansEngineImpl engine;
  // Built by hand, because CEngine sets labels in its constructor.
  for (int32_t i = 0; i < kSix.Size(); ++i) engine.AddCase(i + 1, kSix[i].Variables());
  engine.SetParameters({.minGroups = 2,
                        .maxGroups = 2,
                        .numReplications = 1,
                        .maxIterations = 10,
                        .minGroupSize = 1,
                        .randomSeed = 7});
  CRecordingWindow window;
  std::wstring error;
  EXPECT_EQ(engine.Estimate(&window, error), E_FAIL);
  // The wording is left open here; what counts is that a failure never comes back without a text.
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(window.Calls().back().kind, ECall::kHideProgress);
}

// A host whose window calls back into the engine while the estimation runs:
// setting labels (the report reads them), adding cases (the estimation reads
// the stored values in place), setting
// parameters or adding user starts (the next numbers of groups are drawn and
// run ahead, and those runs read the user starts on other threads), or
// starting another estimation (the running one's runs read the engine's case
// matrix and results). Each is refused at every poll before anything is
// stored, the estimation finishes as without them, and each is accepted once
// it has ended.
TEST(KMeansEstimate, ChangesAndEstimationsFromTheWindowDuringAnEstimationAreRefused) {
  // An attempt answers its refusal's message ("accepted" when there was none).
  using CAttempt = std::function<std::wstring(CKMeansEngineImpl&)>;
  const auto refusal = [](const std::function<void(CKMeansEngineImpl&)>& change) {
    // Captures the change by value, because the parameter is a reference to a temporary that is
    // gone by the time the attempt runs.
    return [change](CKMeansEngineImpl& engine) -> std::wstring {
      try {
        change(engine);
      } catch (const CBasicException& e) {
        EXPECT_EQ(e.Code(), E_FAIL);
        return e.Message();
      }
      return L"accepted";
    };
  };
  const CAttempt addCase = refusal([](CKMeansEngineImpl& x) { x.AddCase(99, Values({5.0})); });
  const CAttempt reserve = refusal([](CKMeansEngineImpl& x) { x.ReserveCases(100000, 1); });
  const CAttempt setLabels = refusal([](CKMeansEngineImpl& x) { x.SetVariableLabels({L"w"}); });
  const CAttempt setParameters = refusal([](CKMeansEngineImpl& x) {
    x.SetParameters({.minGroups = 2,
                     .maxGroups = 2,
                     .numReplications = 1,
                     .maxIterations = 1,
                     .minGroupSize = 1,
                     .startStrategy = SS_USER_CASE,
                     .randomSeed = 1});
  });
  const CAttempt addStartCase =
      refusal([](CKMeansEngineImpl& x) { x.AddUserStartCase(CCaseMembership(1, 2, 3, {1, 1})); });
  const CAttempt addMeans =
      refusal([](CKMeansEngineImpl& x) { x.AddUserGroupMeans(3, Cases({{0.0}, {1.0}, {2.0}})); });
  // Estimate reports a refusal through its code and text instead of raising it, so it does not go
  // through the wrapper.
  const CAttempt estimate = [](CKMeansEngineImpl& x) -> std::wstring {
    std::wstring error;
    const int32_t status = x.Estimate(nullptr, error);
    EXPECT_EQ(status, E_FAIL);
    return error;
  };
  const std::wstring cases = L"Cases cannot be added while an estimation is running.";
  const std::wstring parameters = L"Parameters cannot be set while an estimation is running.";
  const std::wstring labels = L"Variable labels cannot be set while an estimation is running.";
  const std::wstring starts = L"User starts cannot be added while an estimation is running.";
  const std::wstring nested = L"An estimation cannot be started while an estimation is running.";

  struct CRow {
    const char* what;
    int32_t start;
    std::vector<std::pair<CAttempt, std::wstring>> attempts;  // with the refusal each gets
    std::function<void(CKMeansEngineImpl&)> afterwards;       // accepted once it has ended
  };
  const std::vector<CRow> rows = {
      {"labels and cases", SS_DISTANCE, {{setLabels, labels}, {addCase, cases}, {reserve, cases}},
       [](CKMeansEngineImpl& x) {
         // The old label shows that the refused call stored nothing. The same call is then made
         // again and has to take effect.
         EXPECT_EQ(x.CaseStore().Labels(), std::vector<std::wstring>{L"x"});
         x.SetVariableLabels({L"w"});
         EXPECT_EQ(x.CaseStore().Labels(), std::vector<std::wstring>{L"w"});
         EXPECT_EQ(x.CaseStore().NumCases(), 6);
         x.AddCase(99, Values({5.0}));
         EXPECT_EQ(x.CaseStore().NumCases(), 7);
       }},
      {"parameters and user starts", SS_MIXED,
       {{setParameters, parameters}, {addStartCase, starts}, {addMeans, starts}},
       [](CKMeansEngineImpl& x) {
         // 3 is still the maximum from before the run; the refused parameters had 2.
         EXPECT_EQ(x.MaxGroups(), 3);
         EXPECT_EQ(x.NumUserStartCases(), 0);
         x.AddUserStartCase(CCaseMembership(1, 2, 3, {1, 1}));
         EXPECT_EQ(x.NumUserStartCases(), 1);
         x.SetParameters({.minGroups = 2,
                          .maxGroups = 2,
                          .numReplications = 1,
                          .maxIterations = 1,
                          .minGroupSize = 1,
                          .randomSeed = 1});
         EXPECT_EQ(x.MaxGroups(), 2);
       }},
      // The inner estimation must leave the outer one's refusals in force.
      {"an estimation", SS_DISTANCE, {{estimate, nested}, {addCase, cases}},
       [](CKMeansEngineImpl& x) {
         EXPECT_EQ(x.CaseStore().NumCases(), 6);
         std::wstring error;
         EXPECT_EQ(x.Estimate(nullptr, error), 0) << error;
       }},
  };

  // Makes all attempts of a row at each poll and then lets the base class answer whether to
  // cancel, so the run goes on as usual.
  struct CMeddlingWindow : CRecordingWindow {
    CKMeansEngineImpl* engine = nullptr;
    const CRow* row = nullptr;
    std::vector<std::wstring> answers;
    bool PumpCheckIsCanceled() override {
      for (const auto& attempt : row->attempts) answers.push_back(attempt.first(*engine));
      return CRecordingWindow::PumpCheckIsCanceled();
    }
  };
  for (const CRow& row : rows) {
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << row.what << ", " << threads << " threads");
      CParams p;
      p.replications = 3;
      p.start = row.start;
      // The same setup without interference, to compare with. Both engines have a fixed clock, so
      // even the time in the report header agrees.
      CEngine plain(kSix, p);
      plain.engine.SetThreadCount(threads);
      ASSERT_EQ(plain.Estimate(), 0);

      CEngine e(kSix, p);
      e.engine.SetThreadCount(threads);
      CMeddlingWindow window;
      window.engine = &e.engine;
      window.row = &row;
      ASSERT_EQ(e.engine.Estimate(&window, e.error), 0) << e.error;
      const size_t n = row.attempts.size();
      // Without a single poll no attempt would have been made, and the loop below would pass
      // without checking anything.
      ASSERT_FALSE(window.answers.empty());
      ASSERT_EQ(window.answers.size() % n, 0u);
      // The answers come in blocks of n, one block for each poll, so i % n finds the attempt that
      // an answer belongs to.
      for (size_t i = 0; i < window.answers.size(); ++i)
        EXPECT_EQ(window.answers[i], row.attempts[i % n].second) << i;
      EXPECT_EQ(window.Pieces(), plain.Pieces());
      for (int32_t k = 2; k <= 3; ++k) {
        const TVector<int32_t> got = e.engine.SolutionMemberships(k);
        const TVector<int32_t> want = plain.engine.SolutionMemberships(k);
        ASSERT_EQ(got.Size(), want.Size());
        for (int32_t i = 0; i < got.Size(); ++i) EXPECT_EQ(got[i], want[i]) << k << ", case " << i;
      }
      row.afterwards(e.engine);
    }
  }
}

}  // namespace

// The ranking accessors answer what the pairwise section reports: identical
// partitions agree 1.0, the scores print as the "Avg" row, the kept
// replication is the one named, and a single replication ranks nothing.
TEST(KMeansEstimate, RankingAccessorsMatchThePairwiseSection) {
  CParams p;
  p.min = 2;
  p.max = 2;
  p.replications = 4;
  p.seed = 11;
  CEngine e(Cases({{0}, {1}, {2}, {10}, {11}, {12}}), p);
  ASSERT_EQ(e.Estimate(), 0) << e.error;
  EXPECT_EQ(e.engine.SeedUsed(), 11);
  EXPECT_EQ(e.engine.NumReplications(), 4);
  for (int32_t a = 0; a < 4; ++a) {
    for (int32_t b = 0; b < 4; ++b) {
      // A replication is not compared with itself; the report has dashes there.
      if (a == b) continue;
      EXPECT_EQ(e.engine.PairwiseAgreement(2, a, b), 1.0) << a << "," << b;
    }
  }

  const std::vector<double> scores = e.engine.ReplicationScores(2);
  ASSERT_EQ(scores.size(), 4u);
  std::wstring avg = L"\n\nAvg |";
  for (double s : scores) {
    wchar_t cell[16];
    // Same format as the report: a score of 1.0 becomes " 100.0".
    swprintf(cell, 16, L" %5.1f", s * 100);
    avg += cell;
  }
  const std::wstring report = e.window.Report();
  EXPECT_NE(report.find(avg), std::wstring::npos) << avg;
  // The accessor counts replications from 0 and the report from 1.
  const std::wstring named =
      L"Replication " + std::to_wstring(e.engine.ChosenReplication(2) + 1) + L" (";
  EXPECT_NE(report.find(named + L"distance start) has the best reproducibility"), std::wstring::npos)
      << report;

  p.replications = 1;
  p.seed = 0;
  e.Set(p);
  ASSERT_EQ(e.Estimate(), 0) << e.error;
  EXPECT_TRUE(e.engine.ReplicationScores(2).empty());
  EXPECT_EQ(e.engine.ChosenReplication(2), 0);
  // A seed taken from the clock is a remainder plus 1, so it lies between 1 and 10000 and cannot
  // be 0.
  EXPECT_NE(e.engine.SeedUsed(), 0);
  // The 18-character label is padded with 20 blanks to 38, and a seed of at most five digits
  // leaves at least 5 more in its column of 10, so 22 blanks are there whatever the seed.
  EXPECT_NE(e.window.Report().find(L"Random number seed" + std::wstring(22, L' ')),
            std::wstring::npos);
}
