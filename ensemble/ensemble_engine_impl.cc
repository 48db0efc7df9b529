/*
 * Runs an ensemble analysis from stored input to finished report. Setters collect parameters, base
 * runs and custom memberships, and refuse changes while an estimation runs. Estimate checks the
 * inputs, then composes the cases' groups in several solutions into one ensemble and has one
 * consensus object derive a solution for each number of groups in turn, each relabelled against
 * the one before. Results go into a solution table and three vectors that share its row numbering,
 * so they are cleared and sized together. The getters read those rows back once the solution is
 * known to be held.
 */
#include "ensemble/ensemble_engine_impl.h"

#include <algorithm>

#include "ensemble/composition.h"
#include "ensemble/consensus.h"
#include "ensemble/ensemble_progress.h"
#include "ensemble/group_size_row.h"
#include "foundation/basic_exception.h"
#include "foundation/failure_status.h"
#include "foundation/thread_pool.h"
#include "hierarchical/linkage_method.h"
#include "kmeans/start_strategy.h"
#include "model/results.h"
#include "report/closing_tabulation.h"
#include "report/estimation_loop.h"
#include "report/estimation_scope.h"
#include "report/group_means_report.h"
#include "report/report_framing.h"

namespace {

const wchar_t kWindowTitle[] = L"ZOLV (Ensemble) Computation";
// The # flags are Microsoft's strftime extension that drops leading zeros from the date and hour.
const char kTitleLineFormat[] =
    "ZOLV (Ensemble) Computation (%#m/%#d/%Y %#I:%M:%S %p)\n"
    "=====================================================";
const wchar_t kCompositionHeading[] =
    L"\n\n\nEnsemble Composition and Group Sizes\n"
    L"=====================================================";

// Thirty replications in each of at most ten steps give 30 * 10 = 300 units, one per replication.
// A consensus that settles early uses fewer.
constexpr int64_t kProgressUnitsPerSolution = 300;

// The estimation reads the base runs and the custom ensemble as it goes.
constexpr wchar_t kRunsWhileEstimating[] =
    L"Ensemble runs cannot be added while an estimation is running.";
constexpr wchar_t kCustomEnsembleWhileEstimating[] =
    L"The custom ensemble cannot be changed while an estimation is running.";

}  // namespace

CEnsembleEngineImpl::CEnsembleEngineImpl() = default;
CEnsembleEngineImpl::~CEnsembleEngineImpl() = default;

void CEnsembleEngineImpl::SetParameters(const CEnsembleParameters& parameters) {
  RefuseDuringEstimation(Estimating(), kParametersWhileEstimating);
  params_ = parameters;
}

// A run's place in the list is the number, counted from 1, by which the input check names it, so
// the order of the calls matters to the host. The unused linkage is stored as 0.
void CEnsembleEngineImpl::AddKMeansRun(int32_t numGroups, int32_t startStrategy) {
  RefuseDuringEstimation(Estimating(), kRunsWhileEstimating);
  runs_.push_back({EEnsembleRunKind::kKMeans, numGroups, startStrategy, 0});
}

void CEnsembleEngineImpl::AddHierarchicalRun(int32_t numGroups, int32_t linkage) {
  RefuseDuringEstimation(Estimating(), kRunsWhileEstimating);
  runs_.push_back({EEnsembleRunKind::kHierarchical, numGroups, 0, linkage});
}

void CEnsembleEngineImpl::SetCustomEnsembleInfo(const TVector<int32_t>& groupSolutions) {
  RefuseDuringEstimation(Estimating(), kCustomEnsembleWhileEstimating);
  // The copy is built first and then swapped in, so a failed allocation leaves the earlier list
  // whole.
  std::vector<int32_t> groups(groupSolutions.Data(), groupSolutions.Data() + groupSolutions.Size());
  customGroups_.swap(groups);
}

void CEnsembleEngineImpl::AddCustomEnsembleCase(int32_t caseNumber,
                                                const TVector<int32_t>& memberships) {
  RefuseDuringEstimation(Estimating(), kCustomEnsembleWhileEstimating);
  CEnsembleCase record(caseNumber, memberships);
  const int32_t numSolutions = static_cast<int32_t>(customGroups_.size());
  for (int32_t s = 0; s < memberships.Size(); ++s) {
    // Tested inside the loop, so ids are judged in order: with 3 solutions and 4 ids, a bad second
    // id is reported as invalid before the surplus fourth one is reached.
    if (s >= numSolutions)
      throw CBasicException(
          FormatText(L"While creating the custom ensemble, case %d contains %d group ids, but the "
                     L"custom ensemble has %d solutions.",
                     caseNumber, memberships.Size(), numSolutions),
          E_FAIL);
    const int32_t id = memberships[s];
    const int32_t groups = customGroups_[static_cast<size_t>(s)];
    // Widened before subtracting, because the smallest 32-bit id minus 1 would overflow. With 3
    // groups, id 3 becomes index 2 and is accepted, id 0 becomes -1 and is refused, and id 4
    // becomes 3 and is refused.
    const int64_t index = static_cast<int64_t>(id) - 1;
    if (index < 0 || index >= groups) ThrowInvalidCustomId(caseNumber, id, s + 1, groups);
    record[s] = static_cast<int32_t>(index);
  }
  // Appended only after every id has passed, so a refused case leaves no partial record behind.
  customCases_.push_back(record);
}

void CEnsembleEngineImpl::GetEnsembleInfo(int32_t& numSolutions, TVector<int32_t>& solutionGroups,
                                          TVector<int32_t>& caseNumbers,
                                          TVector<int32_t>& caseMemberships) const {
  const int32_t s = static_cast<int32_t>(ensembleGroups_.size());
  const int32_t n = ensemble_.Size();
  solutionGroups.Resize(s);
  for (int32_t j = 0; j < s; ++j) solutionGroups[j] = ensembleGroups_[static_cast<size_t>(j)];
  // The stored ensemble covers the first n cases of the store: cases are only
  // ever appended, so these are the cases of the estimation that composed it.
  caseNumbers.Resize(n);
  caseMemberships.Resize(n * s);
  for (int32_t i = 0; i < n; ++i) {
    // Numbers come from the case store and not from the ensemble records, since custom records
    // match the cases by position and may carry other numbers.
    caseNumbers[i] = store_.Case(i).CaseNumber();
    // With 3 solutions, the second case (i = 1) in the third solution (j = 2) lands at 1 * 3 + 2 =
    // 5.
    for (int32_t j = 0; j < s; ++j) caseMemberships[i * s + j] = ensemble_[i][j];
  }
  numSolutions = s;
}

bool CEnsembleEngineImpl::HoldsSolution(int32_t k) const { return solutions_.Holds(k); }

TVector<CCase> CEnsembleEngineImpl::SolutionMeans(int32_t k) const {
  if (!HoldsSolution(k)) ThrowSolutionDoesNotExist();
  return solutions_.Solution(k).GetMeans();
}

TVector<int32_t> CEnsembleEngineImpl::SolutionMemberships(int32_t k) const {
  // The check must come before Row, which subtracts the first number of groups and casts to an
  // unsigned index: a k below the range would become a huge one.
  if (!HoldsSolution(k)) ThrowSolutionDoesNotExist();
  return consensusMemberships_[Row(k)];
}

// The reference points into the engine's own storage and dies when the next estimation clears the
// vector. A host that needs the replications longer must copy them.
const std::vector<CConsensusReplication>& CEnsembleEngineImpl::ConsensusReplications(int32_t k) const {
  if (!HoldsSolution(k)) ThrowSolutionDoesNotExist();
  return consensusReplications_[Row(k)];
}

double CEnsembleEngineImpl::ConsensusReproducibility(int32_t k) const {
  if (!HoldsSolution(k)) ThrowSolutionDoesNotExist();
  return consensusReproducibility_[Row(k)];
}

void CEnsembleEngineImpl::CheckEstimationInputs() const {
  if (params_.minGroups < 1)
    throw CBasicException(
        FormatText(L"The minimum number of groups must be at least 1; it is %d.", params_.minGroups),
        E_FAIL);
  // A custom ensemble replaces the base runs altogether, so faulty runs left in the list do not
  // stop the estimation.
  if (params_.customEnsemble) return;
  for (size_t j = 0; j < runs_.size(); ++j) {
    const CEnsembleRun& run = runs_[j];
    const int32_t position = static_cast<int32_t>(j) + 1;
    if (run.numGroups < 1)
      throw CBasicException(FormatText(L"Ensemble run %d asks for %d groups; every run needs at "
                                       L"least 1 group.",
                                       position, run.numGroups),
                            E_FAIL);
    // Only k-means runs are tested here, as hierarchical runs carry a placeholder start of 0.
    if (run.kind == EEnsembleRunKind::kKMeans &&
        (run.startStrategy < orvane::SS_DISTANCE || run.startStrategy > orvane::SS_DENSITY))
      throw CBasicException(
          FormatText(L"Ensemble run %d (K-Means) has the start strategy %d; ensemble runs take the "
                     L"distance-based (0), hierarchical-based (1) or density-based (2) start.",
                     position, run.startStrategy),
          E_FAIL);
    // A linkage outside the table would reach the runner as a cut it was
    // never asked for; refused here by its value, as a start is.
    static_assert(orvane::kNumLinkages == 4, "the message below lists every linkage");
    if (run.kind == EEnsembleRunKind::kHierarchical && !IsValidLinkage(run.linkage))
      throw CBasicException(
          FormatText(L"Ensemble run %d (Hierarchical) has the linkage %d; ensemble runs take the "
                     L"single (0), average (1), complete (2) or Ward's (3) linkage.",
                     position, run.linkage),
          E_FAIL);
  }
}

std::wstring CEnsembleEngineImpl::HeaderText(int32_t reportSeed) const {
  std::wstring header = FormatTitleLine(kTitleLineFormat, Clock().LocalNow());
  header += GroupRangeLines(params_.minGroups, params_.maxGroups);
  if (params_.customEnsemble)
    header += L"\nUsing custom ensemble file: " + customSourceName_;
  else
    header +=
        FormatText(L"\nUsing ensemble created from %d runs.", static_cast<int32_t>(runs_.size()));
  header += ParameterLine(L"Random number seed", reportSeed);
  header += kCompositionHeading;
  return header;
}

int32_t CEnsembleEngineImpl::Estimate(IStatusWindow* window, std::wstring& errorText) {
  errorText.clear();
  return RunEstimate<CEnsembleProgress>(window, errorText, [&](CEnsembleProgress& progress) {
    // Checked before RunEstimation clears anything, so refused inputs leave the earlier solutions
    // readable.
    CheckEstimationInputs();
    RunEstimation(progress);
    return progress.Result();
  });
}

void CEnsembleEngineImpl::RunEstimation(CEnsembleProgress& progress) {
  // The report seed; the run and replication seeds are made from the seed
  // parameter itself.
  const int32_t reportSeed = EffectiveSeed(params_.randomSeed, Clock());
  seedUsed_ = reportSeed;
  // The cast wraps a negative seed modulo 2^32, so -1 seeds the generator with 4294967295.
  random_.Seed(static_cast<uint32_t>(reportSeed));
  progress.Show(kWindowTitle);
  if (progress.HasWindow()) progress.Send(HeaderText(reportSeed), 0.0);

  // Solutions of an earlier estimation cover another set of cases: drop them.
  store_.BeginEstimation();
  solutions_.Clear();
  consensusMemberships_.clear();
  consensusReproducibility_.clear();
  consensusReplications_.clear();
  estimatedRange_.Set(params_.minGroups, params_.maxGroups);
  const int32_t n = store_.NumCasesAtEstimation();
  // The base runs' runners take the cases as records, as any host hands them
  // in; the consensus and the report read the view of the store.
  const TVector<CCase> cases = store_.EstimationCases();
  CCaseMatrix values;
  values.Assign(store_);

  CComposedEnsemble composed =
      params_.customEnsemble
          ? ComposeFromCustom(customGroups_, customCases_, n, progress)
          : ComposeFromRuns(runs_, cases, store_.NumVariables(), params_.randomSeed, Clock(), progress,
                            threadCount_, referenceMode_);
  // Replaced only once composition has returned. If it throws, the earlier ensemble stays readable
  // although the earlier solutions are already gone.
  ensemble_ = composed.cases;
  ensembleGroups_ = composed.numGroups;

  // Rows only for the numbers of groups that can hold a solution (k <= n).
  solutions_.Reset(params_.minGroups, std::min(params_.maxGroups, n));
  consensusMemberships_.resize(static_cast<size_t>(solutions_.Rows()));
  consensusReproducibility_.resize(static_cast<size_t>(solutions_.Rows()));
  consensusReplications_.resize(static_cast<size_t>(solutions_.Rows()));
  // Computed in 64 bits because the product with the units can pass the 32-bit range. From 2 to 6
  // groups gives 5 * 300 = 1500 units; a maximum below the minimum gives 0.
  const int64_t range =
      params_.maxGroups >= params_.minGroups ? static_cast<int64_t>(params_.maxGroups) - params_.minGroups + 1 : 0;
  progress.total = range * kProgressUnitsPerSolution;

  // One object serves all numbers of groups and holds references to the ensemble and the values,
  // so neither may change until the loop ends. It also draws its noise from the one generator, so
  // the draws for a k follow on from those for smaller ones.
  CConsensusClustering consensus(ensemble_, ensembleGroups_, values, params_.randomSeed, params_.minGroups,
                                 random_, Clock(), progress);
  consensus.SetReferenceMode(referenceMode_);
  consensus.SetThreadPool(&pool_.For(threadCount_));
  const auto enter = [&](int32_t groups) {
    // Sets the counter to the start of this number's share, however many units the one before
    // used. With a minimum of 2, 4 groups start at (4 - 2) * 300 = 600.
    progress.counter = (static_cast<int64_t>(groups) - params_.minGroups) * kProgressUnitsPerSolution;
  };
  const auto skip = [&](int32_t groups) {
    // Every later number of groups is skipped too; only a window needs to
    // hear about each.
    if (!progress.HasWindow()) return false;
    progress.Send(SkipMessage(groups), progress.Fraction());
    return true;
  };
  const auto solve = [&](int32_t groups) {
    if (progress.HasWindow())
      progress.Send(FormatText(L"\n\nSolution for %d Groups\n"
                               L"=====================================================",
                               groups),
                    progress.Fraction());
    const size_t row = Row(groups);
    // Relies on the numbers of groups being solved in ascending order, so that the row before is
    // filled. The minimum has no predecessor, and row - 1 would wrap around there.
    const TVector<int32_t>* previous = groups > params_.minGroups ? &consensusMemberships_[row - 1] : nullptr;
    TVector<int32_t> memberships;
    CReplication solution;
    // Derive fills locals, so a cancelled or failed derivation leaves this row unwritten.
    if (!consensus.Derive(groups, previous, memberships, solution)) return false;
    consensusMemberships_[row] = memberships;
    solutions_.Row(groups) = solution;
    // Read straight after Derive, because the next call replaces both first-step figures.
    consensusReproducibility_[row] = consensus.FirstStepReproducibility();
    consensusReplications_[row] = consensus.FirstStepReplications();
    return true;
  };
  const auto fraction = [&] { return progress.Fraction(); };
  const auto report = [&](int32_t groups, int64_t start) {
    if (!progress.HasWindow()) return;
    const TVector<int32_t>& memberships = consensusMemberships_[Row(groups)];
    std::wstring section = GroupMeansReport(
        store_.Labels(), solutions_.Solution(groups).Means(), values, memberships,
        CountGroupSizes(memberships, groups), params_.showSortedDeviations);
    section += L"\n" + ElapsedTimeLine(start, Clock().NowSeconds());
    progress.Send(section, progress.Fraction());
  };
  ForEachNumberOfGroups(progress, Clock(), params_.minGroups, params_.maxGroups, n, enter, skip, solve, fraction,
                        report);

  // The callback hands out the stored memberships directly and leaves its buffer argument unused.
  // A null pointer marks a number of groups without a solution, such as one above the number of
  // cases.
  SendClosingTabulation(progress, params_.minGroups, params_.maxGroups, params_.tabulateAllSolutions, n,
                        [&](int32_t groups, TVector<int32_t>&) -> const TVector<int32_t>* {
                          return HoldsSolution(groups) ? &consensusMemberships_[Row(groups)]
                                                       : nullptr;
                        });
}

