/*
 * Finds a consensus of the ensemble's solutions for one number of groups k by clustering the cases
 * on their memberships. Each step runs k-means replications on 0/1 indicators of the working
 * solutions, scores them by mutual agreement and picks one that fills every group. All
 * replications then become the solutions of the next step, until the pick agrees with the one
 * before or the step limit is reached. CWorking carries this state, and a reference and a sparse
 * path compute the same steps. Seeds derive from the progress counter, which must therefore
 * advance by one per replication.
 */
#include "ensemble/consensus.h"

#include <cfloat>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "ensemble/group_size_row.h"
#include "ensemble/indicator_kmeans.h"
#include "ensemble/indicator_patterns.h"
#include "foundation/basic_exception.h"
#include "foundation/matrix.h"
#include "foundation/scan_bounds.h"
#include "foundation/thread_pool.h"
#include "kmeans/kmeans_engine_lite.h"
#include "kmeans/label_alignment.h"
#include "kmeans/replication_ranking.h"
#include "model/cross_tabulation.h"
#include "report/number_format.h"

namespace {

// Replication i starts with strategy i % 3, so 30 replications give each of three strategies ten
// runs. Scoring compares every pair, 30 * 29 / 2 = 435 per attempt.
constexpr int32_t kReplications = 30;
constexpr int32_t kMaxSteps = 10;
constexpr int32_t kMaxRetries = 10;
constexpr double kConvergenceTolerance = 1e-10;

const wchar_t kNoMinimumMembership[] = L"Could not find a solution with minimum membership.";

// One indicator case per case: for each solution a block of one variable per
// group, 1 at the case's group and 0 elsewhere. A case that a solution left
// unassigned has no 1 in that solution's block.
TVector<CCase> IndicatorCases(const std::vector<TVector<int32_t>>& solutions,
                              const std::vector<int32_t>& numGroups,
                              const TVector<CEnsembleCase>& ensemble) {
  // Summed in 64 bits, so that the total cannot wrap before it is compared with the 32-bit limit.
  int64_t width = 0;
  for (int32_t g : numGroups) width += g;
  if (width > INT32_MAX) throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
  const int32_t t = static_cast<int32_t>(width);
  const int32_t n = ensemble.Size();
  TVector<CCase> indicators(n);
  // With solutions of 3 and 2 groups, a case in group 1 of the first and group 0 of the second
  // gets 0 1 0 1 0: the second block starts at offset 3.
  for (int32_t c = 0; c < n; ++c) {
    CCase& indicator = indicators[c];
    indicator.Reset(ensemble[c].CaseNumber(), t, 0.0);
    double* values = indicator.Variables().Data();
    int32_t offset = 0;
    for (size_t s = 0; s < solutions.size(); ++s) {
      const int32_t group = solutions[s][c];
      if (group >= 0 && group < numGroups[s]) values[offset + group] = 1.0;
      offset += numGroups[s];
    }
  }
  return indicators;
}

bool FillsEveryGroup(const TVector<int32_t>& memberships, int32_t k) {
  const TVector<int32_t> sizes = CountGroupSizes(memberships, k);
  for (int32_t g = 0; g < k; ++g)
    if (sizes[g] == 0) return false;
  return true;
}

// Group means of the cases' own variables; every group has a member.
TVector<CCase> GroupMeans(const CCaseMatrix& cases, const TVector<int32_t>& memberships,
                          int32_t k) {
  const int32_t numVariables = cases.NumVariables();
  TVector<CCase> means(k);
  TVector<int32_t> counts(k, 0);
  for (int32_t g = 0; g < k; ++g) means[g].Reset(g, numVariables, 0.0);
  for (int32_t c = 0; c < cases.NumCases(); ++c) {
    const int32_t g = memberships[c];
    if (g < 0 || g >= k) continue;
    double* sum = means[g].Variables().Data();
    const double* x = cases.Row(c);
    for (int32_t v = 0; v < numVariables; ++v) sum[v] += x[v];
    ++counts[g];
  }
  // The counts are at least 1 here, because ChooseReplication accepts a replication only when
  // every group is filled, and relabelling merely renames the groups.
  for (int32_t g = 0; g < k; ++g) means[g] /= static_cast<double>(counts[g]);
  return means;
}

// Unsigned addition wraps instead of overflowing: seed 2147483647 with offset 1 gives -2147483648.
int32_t AddSeed(int32_t seed, int64_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(offset));
}

// A runner that had fewer cases than groups: it cannot happen for a k the
// caller checked.
[[noreturn]] void ThrowTooFewCases(int32_t k, int32_t n) {
  throw CBasicException(
      FormatText(L"The k-means runner could not form %d groups from %d cases.", k, n), E_FAIL);
}

}  // namespace

// The state of one number of groups.
struct CConsensusClustering::CWorking {
  // The ensemble as the steps see it: one membership vector per solution,
  // over all cases, with the solution's number of groups.
  std::vector<TVector<int32_t>> solutions;
  std::vector<int32_t> numGroups;
  // The sparse indicator cases of the working ensemble, built when a step
  // first needs them (a retried step reuses them).
  std::unique_ptr<CIndicatorPatterns> patterns;
  CKMeansEngineLite runner;  // the reference path's runner
  std::vector<TVector<int32_t>> replications = std::vector<TVector<int32_t>>(kReplications);
  double scores[kReplications] = {};
  // A slot holds the exception of a sparse replication, caught where it ran and rethrown by
  // RunReplications on the calling thread; null means success.
  std::vector<std::exception_ptr> failures = std::vector<std::exception_ptr>(kReplications);
  // The sparse path's group of every distinct pattern, per replication.
  std::vector<std::vector<int32_t>> patternGroups =
      std::vector<std::vector<int32_t>>(kReplications);
  TVector<int32_t> current;  // the consensus so far, -1 before the first step
  // Counts over all steps of one number of groups; a successful step does not set it back to 0.
  int32_t retries = 0;
};

CConsensusClustering::CConsensusClustering(const TVector<CEnsembleCase>& ensemble,
                                           const std::vector<int32_t>& numGroups,
                                           const CCaseMatrix& cases, int32_t randomSeed,
                                           int32_t minGroups, CMTRandomGenerator& random,
                                           const IClock& clock, CEnsembleProgress& progress)
    : ensemble_(ensemble),
      numGroups_(numGroups),
      cases_(cases),
      randomSeed_(randomSeed),
      minGroups_(minGroups),
      random_(random),
      clock_(clock),
      progress_(progress) {}

// Answers false on a cancel and then leaves memberships and solution as they were, since only
// Finish writes them.
bool CConsensusClustering::Derive(int32_t k, const TVector<int32_t>* previous,
                                  TVector<int32_t>& memberships, CReplication& solution) {
  if (numGroups_.empty())
    throw CBasicException(
        L"The ensemble holds no solutions, so no consensus solution can be formed.", E_FAIL);
  CWorking working;
  Begin(working);
  int32_t step = 0;
  while (step < kMaxSteps) {
    if (progress_.Canceled()) return false;
    RunReplications(k, step, working);
    ScoreReplications(k, working);
    const int32_t chosen = ChooseReplication(k, working);
    if (chosen < 0) {
      // The step and its working solutions stay, but the counter has moved on by 30: an attempt
      // with seed offsets 0 to 29 is followed by one with 30 to 59. The continue skips the poll at
      // the end of the loop, so a cancel is looked for at its top.
      Retry(working);
      continue;
    }
    if (step == 0) {
      firstStepReproducibility_ = working.scores[chosen];
      KeepFirstStep(k, chosen, working);
    }
    ReportChoice(k, step, chosen, working);
    // Before the first step current holds only -1, so there is nothing to compare with. On
    // agreement the loop ends without Advance: the earlier consensus is kept and this step is not
    // counted, so a choice at step 3 that confirms current makes Finish report 3 steps.
    if (step >= 1 &&
        std::fabs(SolutionAgreement(k, working.current,
                                    working.replications[static_cast<size_t>(chosen)]) -
                  1.0) <= kConvergenceTolerance)
      break;
    Advance(k, chosen, working);
    if (progress_.PollCancel(progress_.Fraction())) return false;
    ++step;
  }
  Finish(k, step, previous, working, memberships, solution);
  return true;
}

// Records for each replication of the first step its start strategy, its score, its within-group
// sum of squares in the cases' own variables, and whether it was chosen.
void CConsensusClustering::KeepFirstStep(int32_t k, int32_t chosen, const CWorking& working) {
  const int32_t n = cases_.NumCases();
  const int32_t V = n > 0 ? cases_.NumVariables() : 0;
  firstStep_.assign(kReplications, {});
  std::vector<double> means(static_cast<size_t>(k) * static_cast<size_t>(V));
  std::vector<int64_t> sizes(static_cast<size_t>(k));
  for (int32_t r = 0; r < kReplications; ++r) {
    const TVector<int32_t>& groups = working.replications[static_cast<size_t>(r)];
    std::fill(means.begin(), means.end(), 0.0);
    std::fill(sizes.begin(), sizes.end(), 0);
    // The members' means, each sum in case order, then the squared distances.
    for (int32_t c = 0; c < n; ++c) {
      const int32_t g = groups[c];
      if (g < 0 || g >= k) continue;
      ++sizes[static_cast<size_t>(g)];
      for (int32_t v = 0; v < V; ++v) means[static_cast<size_t>(g) * V + v] += cases_.Row(c)[v];
    }
    // A replication that was not chosen may have an empty group; its means stay 0 and no case
    // refers to them.
    for (int32_t g = 0; g < k; ++g)
      for (int32_t v = 0; v < V; ++v)
        if (sizes[static_cast<size_t>(g)] > 0)
          means[static_cast<size_t>(g) * V + v] /= static_cast<double>(sizes[static_cast<size_t>(g)]);
    // The distances need finished means, hence the second pass over the cases. Values 1 and 3 in
    // one group have mean 2 and add 1 + 1 = 2.
    double within = 0.0;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t g = groups[c];
      if (g < 0 || g >= k) continue;
      for (int32_t v = 0; v < V; ++v) {
        const double d = cases_.Row(c)[v] - means[static_cast<size_t>(g) * V + v];
        within += d * d;
      }
    }
    // r % 3 must stay the same rule by which RunReference and RunSparse pick the start strategy.
    firstStep_[static_cast<size_t>(r)] = {r % 3, working.scores[r], within, r == chosen};
  }
}

void CConsensusClustering::Begin(CWorking& working) const {
  const int32_t n = cases_.NumCases();
  working.runner.SetClock(&clock_);
  // The reference path is the straightforward computation throughout.
  working.runner.SetReferenceMode(true);
  working.current.Resize(n);
  for (int32_t c = 0; c < n; ++c) working.current[c] = -1;
  working.numGroups = numGroups_;
  for (size_t s = 0; s < numGroups_.size(); ++s) {
    TVector<int32_t> column(n);
    for (int32_t c = 0; c < n; ++c) column[c] = ensemble_[c][static_cast<int32_t>(s)];
    working.solutions.push_back(column);
  }
}

void CConsensusClustering::RunReplications(int32_t k, int32_t step, CWorking& working) {
  if (reference_) {
    const TVector<CCase> indicators =
        IndicatorCases(working.solutions, working.numGroups, ensemble_);
    working.runner.SetNumVariables(indicators[0].NumVariables());
    working.runner.ClearCases();
    working.runner.AddCases(indicators);
  } else {
    RunSparse(k, working);
  }
  // The status lines and the counter follow the replications in order; a
  // failed replication ends the step where the reference would.
  for (int32_t i = 0; i < kReplications; ++i) {
    if (reference_)
      RunReference(k, working, i);
    else if (working.failures[static_cast<size_t>(i)])
      std::rethrow_exception(working.failures[static_cast<size_t>(i)]);
    if (progress_.HasWindow())
      progress_.Status(FormatText(L"%d Groups, Step %d, Replication %d", k, step + 1, i + 1));
    // Replication i thus uses the counter at the start of the attempt plus i on both paths:
    // RunReference reads the counter inside this loop, while RunSparse added i itself beforehand.
    // From a counter of 60, replication 4 has offset 64 either way.
    ++progress_.counter;
  }
}

void CConsensusClustering::RunReference(int32_t k, CWorking& working, int32_t i) {
  if (!working.runner.Run(k, i % 3, AddSeed(randomSeed_, progress_.counter)))
    ThrowTooFewCases(k, cases_.NumCases());
  working.replications[static_cast<size_t>(i)] = working.runner.GetMemberships();
}

void CConsensusClustering::RunSparse(int32_t k, CWorking& working) {
  try {
    if (!working.patterns)
      working.patterns = std::make_unique<CIndicatorPatterns>(working.solutions, working.numGroups);
  } catch (const std::bad_alloc&) {
    throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
  }
  // The seeds are resolved here, in replication order, so that only the
  // calling thread reads the clock, and as often as the reference does.
  int32_t seeds[kReplications];
  for (int32_t i = 0; i < kReplications; ++i)
    seeds[i] = EffectiveSeed(AddSeed(randomSeed_, progress_.counter + i), clock_);
  const CIndicatorPatterns& patterns = *working.patterns;
  // May run on several threads at once: each call writes only slot i of vectors sized beforehand
  // and reads the shared patterns. The outer catch stores whatever is thrown, including the error
  // the inner one makes of a bad_alloc, so no exception leaves the call.
  auto replicate = [&](int32_t i) {
    std::exception_ptr& failure = working.failures[static_cast<size_t>(i)];
    failure = nullptr;
    try {
      try {
        CIndicatorKMeans runner(patterns);
        if (!runner.Run(k, i % 3, seeds[i], working.replications[static_cast<size_t>(i)]))
          ThrowTooFewCases(k, cases_.NumCases());
        working.patternGroups[static_cast<size_t>(i)] = runner.PatternGroups();
      } catch (const std::bad_alloc&) {
        throw CBasicException(kBufferMessage, E_OUTOFMEMORY);
      }
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (pool_ != nullptr)
    pool_->Run(kReplications, replicate);
  else
    for (int32_t i = 0; i < kReplications; ++i) replicate(i);
}

void CConsensusClustering::ScoreReplications(int32_t k, CWorking& working) {
  double* scores = working.scores;
  // Each score starts from a random draw. The draws are made one after another on the calling
  // thread, so their order does not depend on the pool; a retry draws a new set.
  for (int32_t i = 0; i < kReplications; ++i) scores[i] = random_.NextJitter();
  // The agreements of all pairs first, by rows in parallel; then the sums in
  // the reference's order.
  double agreements[kReplications][kReplications];
  // The sparse path cross-tabulates the distinct patterns, each counted as
  // often as it occurs: the same table as from the cases.
  const CIndicatorPatterns* patterns = reference_ ? nullptr : working.patterns.get();
  // Row a fills the pairs (a, b) with b > a, from 29 pairs for a = 0 down to one for a = 28. Rows
  // write different elements and each has its own table, so they can run at the same time. The
  // diagonal and the lower half stay unset and must not be read.
  auto row = [&](int32_t a) {
    TMatrix<int32_t> table;
    if (patterns != nullptr) table.Resize(k + 1, k + 1);
    for (int32_t b = a + 1; b < kReplications; ++b) {
      if (patterns == nullptr) {
        agreements[a][b] = SolutionAgreement(k, working.replications[static_cast<size_t>(a)],
                                             working.replications[static_cast<size_t>(b)]);
        continue;
      }
      const std::vector<int32_t>& ga = working.patternGroups[static_cast<size_t>(a)];
      const std::vector<int32_t>& gb = working.patternGroups[static_cast<size_t>(b)];
      FillCrossTabulation(ga.data(), gb.data(), patterns->NumPatterns(), k + 1, k + 1,
                          table.Data(), patterns->Multiplicities());
      agreements[a][b] = CrossTabulationAgreement(k, table, patterns->NumCases());
    }
  };
  if (pool_ != nullptr)
    pool_->Run(kReplications - 1, row);
  else
    for (int32_t a = 0; a < kReplications - 1; ++a) row(a);
  ScoreByAgreement(scores, kReplications, [&](int32_t a, int32_t b) { return agreements[a][b]; });
}

// Answers the index of the chosen replication, or -1 to make Derive try the step again.
int32_t CConsensusClustering::ChooseReplication(int32_t k, const CWorking& working) const {
  std::vector<double> scores(working.scores, working.scores + kReplications);
  std::vector<bool> qualifies(kReplications);
  for (int32_t i = 0; i < kReplications; ++i)
    qualifies[static_cast<size_t>(i)] =
        FillsEveryGroup(working.replications[static_cast<size_t>(i)], k);
  bool noneQualified = false;
  // The score test below is a negated greater-than on purpose: a NaN compares false with
  // everything, so it is refused along with scores at or below the limit.
  const int32_t best = ChooseBestReplication(scores, qualifies, &noneQualified);
  // The ranking falls back on a replication that does not qualify, or on one
  // whose score does not compare; the consensus retries instead.
  if (noneQualified || !qualifies[static_cast<size_t>(best)] ||
      !(scores[static_cast<size_t>(best)] > kLowestScanValue))
    return -1;
  return best;
}

void CConsensusClustering::Retry(CWorking& working) {
  // Checked before the count goes up: ten retries are allowed, and the eleventh failed attempt
  // throws.
  if (working.retries == kMaxRetries) throw CBasicException(kNoMinimumMembership, E_FAIL);
  if (progress_.HasWindow())
    progress_.Send(std::wstring(L"\n") + kNoMinimumMembership +
                       L"  Retrying this solution with a different random seed...",
                   progress_.Fraction());
  ++working.retries;
}

void CConsensusClustering::ReportChoice(int32_t k, int32_t step, int32_t chosen,
                                        const CWorking& working) {
  if (!progress_.HasWindow()) return;
  if (step == 0)
    progress_.Send(FormatText(L"\n\nConsensus solutions developed using K-Means (mixed "
                              L"starting points), %d replications.\nReproducibility in first "
                              L"clustering step is ",
                              kReplications) +
                       FormatDouble(L"%.1lf%%.", 100.0 * working.scores[chosen]),
                   progress_.Fraction());
  // step counts from 0 here, while the status line shows step + 1: the choice made under status
  // "Step 2" is headed "Step 1 Membership", and the one before it "Initial Membership".
  const std::wstring heading = step == 0 ? std::wstring(L"\n\nInitial Membership:")
                                         : FormatText(L"\nStep %d Membership: ", step);
  progress_.Send(
      heading + GroupSizeRow(CountGroupSizes(working.replications[static_cast<size_t>(chosen)], k),
                             GroupSizeWidth(cases_.NumCases())),
      progress_.Fraction());
}

void CConsensusClustering::Advance(int32_t k, int32_t chosen, CWorking& working) {
  working.current = working.replications[static_cast<size_t>(chosen)];
  // With k = 4 the next step works on 30 solutions of 4 groups, so on 120 indicator variables,
  // however many base solutions there were.
  working.numGroups.assign(kReplications, k);
  working.solutions = working.replications;
  // RunSparse builds patterns only when none are held; without this reset the next step would
  // cluster on the old solutions again.
  working.patterns.reset();
}

void CConsensusClustering::Finish(int32_t k, int32_t steps, const TVector<int32_t>* previous,
                                  CWorking& working, TVector<int32_t>& memberships,
                                  CReplication& solution) {
  if (progress_.HasWindow())
    progress_.Send(FormatText(L"\n\nClustering on clusters converged in %d steps.", steps),
                   progress_.Fraction());
  // Relabelling comes before the means are formed, so that mean g belongs to label g of the
  // memberships handed out.
  if (k > minGroups_ && previous != nullptr)
    working.current = RelabelToMatch(*previous, k, working.current);
  solution.SetSolution(k, 0, GroupMeans(cases_, working.current, k), DBL_MAX);
  memberships = working.current;
}

TVector<int32_t> RelabelToMatch(const TVector<int32_t>& previous, int32_t k,
                                const TVector<int32_t>& current) {
  // The k-means engine's alignment: column j + 1 of the cross-tabulation is
  // current group j, and p[j + 1] - 1 is the group whose column ends at j.
  TMatrix<int32_t> crossTab = AlignmentCrossTab(k, previous, current);
  const TVector<int32_t> p = AlignGroupLabels(crossTab);
  TVector<int32_t> newLabel(k);
  // If p[1] is 3, group 2 of current becomes group 0. p must name each group exactly once, or some
  // label would be left unset.
  for (int32_t j = 0; j < k; ++j) newLabel[p[j + 1] - 1] = j;
  TVector<int32_t> relabelled(current.Size());
  // Each entry of current must lie in 0 to k - 1, as it serves as an index; a consensus that fills
  // its groups from a finished step meets this.
  for (int32_t i = 0; i < current.Size(); ++i) relabelled[i] = newLabel[current[i]];
  return relabelled;
}
