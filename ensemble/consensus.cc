#include "ensemble/consensus.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "ensemble/group_size_row.h"
#include "foundation/basic_exception.h"
#include "foundation/matrix.h"
#include "kmeans/kmeans_engine_lite.h"
#include "report/number_format.h"

namespace {

constexpr int32_t kReplications = 30;
constexpr int32_t kMaxSteps = 10;
constexpr int32_t kMaxRetries = 10;
constexpr double kInitialBest = -2147483648.0;
constexpr double kConvergenceTolerance = 1e-10;

const wchar_t kNoMinimumMembership[] = L"Could not find a solution with minimum membership.";

// The ensemble as the steps see it: one membership vector per solution, over
// all cases, with the solution's number of groups.
struct CWorkingEnsemble {
  std::vector<TVector<int32_t>> solutions;
  std::vector<int32_t> numGroups;
};

CWorkingEnsemble FromComposed(const TVector<CEnsembleCase>& ensemble,
                              const std::vector<int32_t>& numGroups) {
  CWorkingEnsemble working;
  working.numGroups = numGroups;
  const int32_t n = ensemble.Size();
  for (size_t s = 0; s < numGroups.size(); ++s) {
    TVector<int32_t> column(n);
    for (int32_t c = 0; c < n; ++c) column[c] = ensemble[c][static_cast<int32_t>(s)];
    working.solutions.push_back(column);
  }
  return working;
}

// One indicator case per case: for each solution a block of one variable per
// group, 1 at the case's group and 0 elsewhere. A case that a solution left
// unassigned has no 1 in that solution's block.
TVector<CCase> IndicatorCases(const CWorkingEnsemble& working,
                              const TVector<CEnsembleCase>& ensemble) {
  int64_t width = 0;
  for (int32_t g : working.numGroups) width += g;
  if (width > INT32_MAX) throw CBasicException(L"Could not allocate buffer", E_OUTOFMEMORY);
  const int32_t t = static_cast<int32_t>(width);
  const int32_t n = ensemble.Size();
  TVector<CCase> indicators(n);
  for (int32_t c = 0; c < n; ++c) {
    CCase& indicator = indicators[c];
    indicator.Reset(ensemble[c].CaseNumber(), t, 0.0);
    double* values = indicator.Variables().Data();
    int32_t offset = 0;
    for (size_t s = 0; s < working.solutions.size(); ++s) {
      const int32_t group = working.solutions[s][c];
      if (group >= 0 && group < working.numGroups[s]) values[offset + group] = 1.0;
      offset += working.numGroups[s];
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
TVector<CCase> GroupMeans(const TVector<CCase>& cases, const TVector<int32_t>& memberships,
                          int32_t k) {
  const int32_t numVariables = cases.Size() > 0 ? cases[0].NumVariables() : 0;
  TVector<CCase> means(k);
  TVector<int32_t> counts(k);
  for (int32_t g = 0; g < k; ++g) {
    means[g].Reset(g, numVariables, 0.0);
    counts[g] = 0;
  }
  for (int32_t c = 0; c < cases.Size(); ++c) {
    const int32_t g = memberships[c];
    if (g < 0 || g >= k) continue;
    means[g] += cases[c];
    ++counts[g];
  }
  for (int32_t g = 0; g < k; ++g) means[g] /= static_cast<double>(counts[g]);
  return means;
}

int32_t AddSeed(int32_t seed, int64_t offset) {
  return static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(offset));
}

}  // namespace

CConsensusClustering::CConsensusClustering(const TVector<CEnsembleCase>& ensemble,
                                           const std::vector<int32_t>& numGroups,
                                           const TVector<CCase>& cases, int32_t randomSeed,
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

bool CConsensusClustering::Derive(int32_t k, const TVector<int32_t>* previous,
                                  TVector<int32_t>& memberships, CReplication& solution) {
  if (numGroups_.empty())
    throw CBasicException(
        L"The ensemble holds no solutions, so no consensus solution can be formed.", E_FAIL);
  const int32_t n = cases_.Size();
  const int32_t width = GroupSizeWidth(n);
  CKMeansEngineLite runner;
  runner.SetClock(&clock_);
  TVector<int32_t> current(n);
  for (int32_t c = 0; c < n; ++c) current[c] = -1;
  CWorkingEnsemble working = FromComposed(ensemble_, numGroups_);
  int32_t retries = 0;

  std::vector<TVector<int32_t>> replications(kReplications);
  double scores[kReplications];
  int32_t step = 0;
  while (step < kMaxSteps) {
    if (progress_.Canceled()) return false;
    const TVector<CCase> indicators = IndicatorCases(working, ensemble_);
    runner.SetNumVariables(indicators[0].NumVariables());
    runner.ClearCases();
    runner.AddCases(indicators);

    for (int32_t i = 0; i < kReplications; ++i) {
      std::wstring errorText;
      const int32_t status =
          runner.Run(k, i % 3, AddSeed(randomSeed_, progress_.counter), errorText);
      if (status != 0) {
        if (errorText.empty())
          errorText =
              FormatText(L"The k-means runner could not form %d groups from %d cases.", k, n);
        throw CBasicException(errorText, E_FAIL);
      }
      replications[static_cast<size_t>(i)] = runner.GetMemberships();
      if (progress_.HasWindow())
        progress_.Status(FormatText(L"%d Groups, Step %d, Replication %d", k, step + 1, i + 1));
      ++progress_.counter;
    }

    for (int32_t i = 0; i < kReplications; ++i) scores[i] = random_.NextJitter();
    for (int32_t a = 0; a < kReplications - 1; ++a)
      for (int32_t b = a + 1; b < kReplications; ++b) {
        const double agreement = SolutionAgreement(k, replications[static_cast<size_t>(a)],
                                                   replications[static_cast<size_t>(b)]);
        scores[a] += agreement;
        scores[b] += agreement;
      }

    double best = kInitialBest;
    int32_t chosen = -1;
    for (int32_t i = 0; i < kReplications; ++i) {
      scores[i] /= static_cast<double>(kReplications - 1);
      if (FillsEveryGroup(replications[static_cast<size_t>(i)], k) && scores[i] > best) {
        best = scores[i];
        chosen = i;
      }
    }

    if (chosen < 0) {
      if (retries == kMaxRetries) throw CBasicException(kNoMinimumMembership, E_FAIL);
      if (progress_.HasWindow())
        progress_.Send(std::wstring(L"\n") + kNoMinimumMembership +
                           L"  Retrying this solution with a different random seed...",
                       progress_.Fraction());
      ++retries;
      continue;
    }
    const TVector<int32_t>& chosenMemberships = replications[static_cast<size_t>(chosen)];
    if (step == 0) firstStepReproducibility_ = scores[chosen];

    if (progress_.HasWindow()) {
      if (step == 0)
        progress_.Send(FormatText(L"\n\nConsensus solutions developed using K-Means (mixed "
                                  L"starting points), %d replications.\nReproducibility in first "
                                  L"clustering step is ",
                                  kReplications) +
                           FormatDouble(L"%.1lf%%.", 100.0 * scores[chosen]),
                       progress_.Fraction());
      const std::wstring heading = step == 0 ? std::wstring(L"\n\nInitial Membership:")
                                             : FormatText(L"\nStep %d Membership: ", step);
      progress_.Send(heading + GroupSizeRow(CountGroupSizes(chosenMemberships, k), width),
                     progress_.Fraction());
    }

    if (step >= 1 &&
        std::fabs(SolutionAgreement(k, current, chosenMemberships) - 1.0) <= kConvergenceTolerance)
      break;

    current = chosenMemberships;
    working.numGroups.assign(kReplications, k);
    working.solutions = replications;

    if (progress_.PollCancel(progress_.Fraction())) return false;
    ++step;
  }

  if (progress_.HasWindow())
    progress_.Send(FormatText(L"\n\nClustering on clusters converged in %d steps.", step),
                   progress_.Fraction());

  if (k > minGroups_ && previous != nullptr) current = RelabelToMatch(*previous, k, current);
  solution.SetSolution(k, 0, GroupMeans(cases_, current, k), DBL_MAX);
  memberships = current;
  return true;
}

TVector<int32_t> RelabelToMatch(const TVector<int32_t>& previous, int32_t k,
                                const TVector<int32_t>& current) {
  const int32_t rows = k - 1;
  TMatrix<int32_t> table;
  table.Resize(rows, k);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < k; ++c) table(r, c) = 0;
  for (int32_t i = 0; i < current.Size(); ++i) ++table(previous[i], current[i]);

  // position[p]: the current group whose column now stands at p.
  TVector<int32_t> position(k);
  for (int32_t p = 0; p < k; ++p) position[p] = p;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t best = r;
    for (int32_t p = r + 1; p < k; ++p)
      if (table(r, p) > table(r, best)) best = p;
    if (best == r) continue;
    for (int32_t row = 0; row < rows; ++row) {
      const int32_t t = table(row, r);
      table(row, r) = table(row, best);
      table(row, best) = t;
    }
    const int32_t t = position[r];
    position[r] = position[best];
    position[best] = t;
  }

  TVector<int32_t> newLabel(k);
  for (int32_t p = 0; p < k; ++p) newLabel[position[p]] = p;
  TVector<int32_t> relabelled(current.Size());
  for (int32_t i = 0; i < current.Size(); ++i) relabelled[i] = newLabel[current[i]];
  return relabelled;
}
