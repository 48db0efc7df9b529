#include "kmeans/kmeans_engine_impl.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

#include "foundation/basic_exception.h"
#include "foundation/failure_status.h"
#include "foundation/thread_pool.h"
#include "kmeans/iteration.h"
#include "kmeans/label_alignment.h"
#include "kmeans/matrix_starts.h"
#include "kmeans/membership_agreement.h"
#include "kmeans/replication_pipeline.h"
#include "kmeans/replication_ranking.h"
#include "model/group_sizes.h"
#include "model/value_limits.h"
#include "report/closing_tabulation.h"
#include "report/estimation_loop.h"
#include "report/estimation_scope.h"
#include "report/group_means_report.h"
#include "report/number_format.h"
#include "report/report_framing.h"

namespace {

const wchar_t kWindowTitle[] = L"ZOLV (K-Means) Computation";
// Rows drawn ahead read the user starts on other threads.
const wchar_t kUserStartsWhileEstimating[] =
    L"User starts cannot be added while an estimation is running.";
const char kTitleFormat[] =
    "ZOLV (K-Means) Computation (%#m/%#d/%Y %#I:%M:%S %p)\n"
    "=====================================================";

bool OutliersOn(double outlierDistance) { return outlierDistance >= 1.0; }

std::wstring SolutionHeader(int32_t k, bool severalReplications, bool outliersOn) {
  std::wstring text = FormatText(L"\n\nSolution for %d Groups\n", k);
  if (severalReplications) text += L"Replication   ";
  text += outliersOn ? L"Start          Iterations   Outliers   Group sizes\n"
                     : L"Start          Iterations   Group sizes\n";
  text += std::wstring(80, L'-');
  return text;
}

std::wstring ReplicationRow(int32_t r, bool severalReplications, EStartMethod method,
                            const IterationOutcome& outcome, bool outliersOn) {
  std::wstring text = L"\n";
  if (severalReplications) text += FormatText(L"%7d       ", r + 1);
  text += StartMethodLabel(method);
  text += FormatText(L"%5d    ", outcome.passes);
  if (outliersOn) text += FormatText(L"%7d    ", outcome.outliers);
  for (int32_t g = 0; g < outcome.counts.Size(); ++g) text += FormatText(L" %5d", outcome.counts[g]);
  return text;
}

}  // namespace

CKMeansEngineImpl::CKMeansEngineImpl() = default;
CKMeansEngineImpl::~CKMeansEngineImpl() = default;

void CKMeansEngineImpl::SetVariableLabels(const std::vector<std::wstring>& labels) {
  store_.SetVariableLabels(labels);
}

void CKMeansEngineImpl::AddCase(int32_t caseNumber, const TVector<double>& values) {
  RefuseDuringEstimation(estimating_, kCasesWhileEstimating);
  store_.AddCase(caseNumber, values);
}

void CKMeansEngineImpl::ReserveCases(int32_t cases, int32_t valuesPerCase) {
  RefuseDuringEstimation(estimating_, kCasesWhileEstimating);
  store_.Reserve(cases, valuesPerCase);
}

void CKMeansEngineImpl::SetParameters(int32_t minGroups, int32_t maxGroups,
                                      int32_t numReplications, int32_t maxIterations,
                                      int32_t minGroupSize, double outlierDistance,
                                      int32_t startStrategy, int32_t randomSeed,
                                      bool showSortedDeviations, bool tabulateAllSolutions) {
  RefuseDuringEstimation(estimating_, kParametersWhileEstimating);
  minGroups_ = minGroups;
  maxGroups_ = maxGroups;
  numReplications_ = numReplications;
  maxIterations_ = maxIterations;
  minGroupSize_ = minGroupSize;
  outlierDistance_ = outlierDistance;
  startStrategy_ = startStrategy;
  randomSeed_ = randomSeed;
  showSortedDeviations_ = showSortedDeviations;
  tabulateAllSolutions_ = tabulateAllSolutions;

  const int64_t count = static_cast<int64_t>(maxGroups) - minGroups + 1;
  if (count < 0)
    throw CBasicException(
        FormatText(L"The user group means cannot be kept for %d to %d groups: the maximum number "
                   L"of groups (%d) is more than one below the minimum number of groups (%d).",
                   minGroups, maxGroups, maxGroups, minGroups),
        E_FAIL);
  // Entries are kept by position; those at or beyond the new count go.
  userGroupMeansCount_ = static_cast<int32_t>(count);
  userGroupMeans_.erase(userGroupMeans_.lower_bound(userGroupMeansCount_), userGroupMeans_.end());
}

void CKMeansEngineImpl::AddUserStartCase(const CCaseMembership& record) {
  RefuseDuringEstimation(estimating_, kUserStartsWhileEstimating);
  if (minGroups_ == 0 || maxGroups_ == 0)
    throw CBasicException(L"User start cases cannot be added before parameters are set.", E_FAIL);
  if (record.MinGroups() != minGroups_)
    throw CBasicException(L"A user start case has an invalid minimum number of groups.", E_FAIL);
  if (record.MaxGroups() != maxGroups_)
    throw CBasicException(L"A user start case has an invalid maximum number of groups.", E_FAIL);
  userStartCases_.push_back(record);
}

void CKMeansEngineImpl::AddUserGroupMeans(int32_t numGroups, const TVector<CCase>& groups) {
  RefuseDuringEstimation(estimating_, kUserStartsWhileEstimating);
  if (minGroups_ == 0 || maxGroups_ == 0)
    throw CBasicException(L"User start group means cannot be added before parameters are set.",
                          E_FAIL);
  if (numGroups < minGroups_ || numGroups > maxGroups_)
    throw CBasicException(L"A user start group means has an invalid number of groups.", E_FAIL);
  const int32_t nvars = store_.NumVariables();
  if (nvars == 0)
    throw CBasicException(L"User start group means cannot be added before labels are set.",
                          E_FAIL);
  // The iteration measures every case against every mean over all variables.
  for (int32_t j = 0; j < groups.Size(); ++j)
    if (groups[j].NumVariables() != nvars)
      throw CBasicException(
          FormatText(L"The user start group means for %d groups hold %d values for group %d, but "
                     L"there are %d variables.",
                     numGroups, groups[j].NumVariables(), j + 1, nvars),
          E_FAIL);
  for (int32_t j = 0; j < groups.Size(); ++j) {
    const int32_t bad = FirstNonFiniteValue(groups[j].Variables().Data(), nvars);
    if (bad >= 0)
      throw CBasicException(
          FormatText(L"The user start group means for %d groups have the value %ls for %ls in group "
                     L"%d; values must be finite numbers.",
                     numGroups, ValueText(groups[j].Variables()[bad]).c_str(),
                     VariableName(store_.Labels(), bad).c_str(), j + 1),
          E_FAIL);
  }
  userGroupMeans_[numGroups - minGroups_] = groups;
}

int32_t CKMeansEngineImpl::Estimate(IStatusWindow* window, std::wstring& errorText) {
  // Started from the window of a running estimation: refused before anything
  // is touched (that estimation's runs read the case matrix and its results on
  // other threads, and its flag must stay set until it ends).
  if (estimating_) return RefuseNestedEstimation(errorText);
  CProgress progress(window);
  // The estimation reads the store's values in place: no case joins meanwhile.
  const CEstimationScope estimating(estimating_);
  const int32_t status = RunCatchingFailures([&] { return EstimateUnchecked(progress); }, errorText);
  // Every end, a refusal of the parameters included, hides the window last.
  progress.Hide();
  return status;
}

void CKMeansEngineImpl::CheckParameters() const {
  if (minGroups_ < 1)
    throw CBasicException(
        FormatText(L"The minimum number of groups must be at least 1; it is %d.", minGroups_),
        E_FAIL);
  if (numReplications_ < 1)
    throw CBasicException(
        FormatText(L"The number of replications must be at least 1; it is %d.", numReplications_),
        E_FAIL);
  if (maxIterations_ < 1)
    throw CBasicException(
        FormatText(L"The maximum number of iterations must be at least 1; it is %d.",
                   maxIterations_),
        E_FAIL);
  if (!orvane::IsStartStrategy(startStrategy_))
    throw CBasicException(
        FormatText(L"The start strategy must be one of 0 to 6; it is %d.", startStrategy_), E_FAIL);
}

std::wstring CKMeansEngineImpl::Header(int32_t effectiveSeed) const {
  std::wstring text = FormatTitleLine(kTitleFormat, Clock().LocalNow());
  text += GroupRangeLines(minGroups_, maxGroups_);
  text += ParameterLine(L"Number of replications", numReplications_);
  text += ParameterLine(L"Maximum number of iterations", maxIterations_);
  text += ParameterLine(L"Minimum group size", minGroupSize_);
  if (OutliersOn(outlierDistance_))
    text += ParameterLine(L"Outlier Distance", outlierDistance_);
  else
    text += L"\nIncluding all cases (no outliers)";
  text += ParameterLine(L"Random number seed", effectiveSeed);
  text += StrategyStartLine(startStrategy_);
  return text;
}

int32_t CKMeansEngineImpl::EstimateUnchecked(CProgress& window) {
  CheckParameters();
  const int32_t seed = EffectiveSeed(randomSeed_, Clock());
  generator_.Seed(static_cast<uint32_t>(seed));
  seedUsed_ = seed;

  window.Show(kWindowTitle);
  if (window.HasWindow()) window.Send(Header(seed), 0.0);

  const int64_t span = static_cast<int64_t>(maxGroups_) - minGroups_ + 1;
  const int32_t rows = span > 0 ? static_cast<int32_t>(span) : 0;
  const int32_t R = numReplications_;
  const bool several = R > 1;
  const double total = static_cast<double>(maxIterations_) * rows * R;
  int64_t counter = 0;
  auto fraction = [&] { return static_cast<double>(counter) / total; };

  replications_.Resize(rows, R);
  solutions_.Reset(minGroups_, maxGroups_);
  bestReplication_.Resize(rows);
  bestReplication_.Fill(-1);
  rankedReplications_ = R;
  rankScores_.assign(static_cast<size_t>(rows), {});
  rankAgreements_.assign(static_cast<size_t>(rows), {});
  runs_.assign(static_cast<size_t>(rows), {});
  store_.BeginEstimation();
  // The reference works on copies of the cases as records; the fast path on
  // one flat matrix of their values.
  const bool reference = referenceMode_;
  TVector<CCase> cases;
  if (reference) {
    cases = store_.EstimationCases();
    matrix_ = CCaseMatrix();
  } else {
    matrix_.Assign(store_);
  }
  // One pool for the whole estimation, whatever a window callback changes.
  activePool_ = reference ? nullptr : Pool();
  const int32_t ncases = store_.NumCasesAtEstimation();
  const int32_t nvars = store_.NumVariables();
  chosenMemberships_.assign(static_cast<size_t>(rows), {});

  const auto userStarts = [this](int32_t k) {
    CUserStarts user;
    user.startCases = &userStartCases_;
    const int32_t row = k - minGroups_;
    const auto entry = userGroupMeans_.find(row);
    if (row < userGroupMeansCount_ && entry != userGroupMeans_.end()) user.means = &entry->second;
    return user;
  };
  // On several threads the replications run side by side, one per thread,
  // and the rows after the current one are drawn and run ahead of it.
  const bool pipelined = !reference && activePool_->Threads() > 1 && RunsSideBySide(ncases);
  std::unique_ptr<CReplicationPipeline> pipeline;
  if (pipelined) {
    CPipelineSetup setup;
    setup.data = &matrix_;
    setup.maxGroups = maxGroups_;
    setup.replications = R;
    setup.maxPasses = maxIterations_;
    setup.startStrategy = startStrategy_;
    setup.outlierDistance = outlierDistance_;
    setup.userStarts = userStarts;
    setup.pool = activePool_;
    setup.shelf = &shelf_;
    pipeline = std::make_unique<CReplicationPipeline>(setup, minGroups_, generator_);
  }

  std::vector<EStartMethod> methods;  // the current row's, in replication order
  bool cancelled = false;
  const auto enter = [](int32_t) {};
  const auto skip = [&](int32_t k) {
    if (window.HasWindow()) window.Send(SkipMessage(k), fraction());
    counter += maxIterations_;
    return true;
  };
  // The row's heading and its replications, with their status lines, polls
  // and rows; false when the host cancelled in one of them.
  const auto solve = [&](int32_t k) {
    const int32_t row = k - minGroups_;
    // With as many groups as cases every case is its own group: no outliers,
    // now and in later estimations until the parameters are set again.
    if (k == ncases) outlierDistance_ = 0.0;
    const double D = outlierDistance_;
    if (window.HasWindow()) window.Send(SolutionHeader(k, several, OutliersOn(D)), fraction());
    methods.clear();
    if (pipelined) {
      cancelled = ReplayRow(pipeline->Row(k), row, window, counter, total, methods);
      return !cancelled;
    }

    TVector<CCase> centres(k);
    for (int32_t g = 0; g < k; ++g) centres[g].Reset(g, nvars, 0.0);
    const CUserStarts user = userStarts(k);
    for (int32_t r = 0; r < R && !cancelled; ++r) {
      const EStartMethod method = StartMethodFor(startStrategy_, r);
      methods.push_back(method);
      if (reference)
        ApplyStartMethod(method, cases, generator_, user, centres);
      else
        ApplyStartMethodOnMatrix(method, matrix_, generator_, user, centres);
      CIterationProgress progress{&window, k, r + 1, &counter, total};
      const IterationOutcome outcome =
          reference ? RunIterations(cases, centres, D, maxIterations_, &progress)
                    : RunIterationsOnMatrix(matrix_, centres, D, maxIterations_, &progress,
                                            scratch_, activePool_);
      replications_(row, r).SetSolution(k, r, outcome.means, outcome.threshold);
      RecordRun(row, method, outcome);
      if (window.HasWindow())
        window.Send(ReplicationRow(r, several, method, outcome, OutliersOn(D)), fraction());
      if (outcome.cancelled)
        cancelled = true;
      else
        counter += maxIterations_ - outcome.endPass;
    }
    return !cancelled;
  };
  // The ranking, the choice, its alignment with the previous row and the
  // group means section.
  const auto report = [&](int32_t k, int64_t startSeconds) {
    const int32_t row = k - minGroups_;
    if (reference) {
      if (R < 2)
        Choose(row, 0);
      else
        ChooseReplication(row, k, cases, methods, startSeconds, window, fraction());
      if (row > 0) AlignWithPrevious(row, cases);
      if (window.HasWindow()) {
        const CReplication& chosen = solutions_.Solution(k);
        window.Send(GroupMeansReport(store_.Labels(), chosen.Means(), cases,
                                     chosen.Memberships(cases), chosen.GroupSizes(cases),
                                     showSortedDeviations_) +
                        L"\n\n\n",
                    fraction());
      }
      return;
    }

    std::vector<std::vector<int32_t>>* memberships = &memberships_;
    if (pipelined) {
      CDrawnRow& drawn = pipeline->Row(k);
      memberships = &drawn.batch.memberships;
      if (R >= 2) {
        generator_ = drawn.after;
        ChooseReplicationFast(row, k, methods, startSeconds, window, fraction(), &drawn.jitters,
                              *memberships, &drawn.batch.smallestGroup, &drawn.batch.agreements);
      }
    } else if (R >= 2) {
      if (static_cast<int32_t>(memberships_.size()) < R) memberships_.resize(static_cast<size_t>(R));
      for (int32_t r = 0; r < R; ++r) FastMemberships(replications_(row, r), memberships_[r]);
      ChooseReplicationFast(row, k, methods, startSeconds, window, fraction(), nullptr,
                            memberships_, nullptr, nullptr);
    }
    if (R < 2) Choose(row, 0);
    AlignWithPreviousFast(row, R >= 2 || pipelined ? memberships : nullptr);
    if (pipelined) pipeline->Release();
    if (window.HasWindow()) {
      const CReplication& chosen = solutions_.Solution(k);
      const std::vector<int32_t>& members = chosenMemberships_[row];
      TVector<int32_t> memberships(ncases);
      for (int32_t i = 0; i < ncases; ++i) memberships[i] = members[i];
      TVector<int32_t> sizes(k);
      CountGroupSizes(k, members.data(), ncases, sizes.Data());
      window.Send(GroupMeansReport(store_.Labels(), chosen.Means(), matrix_, memberships, sizes,
                                   showSortedDeviations_) +
                      L"\n\n\n",
                  fraction());
    }
  };
  ForEachNumberOfGroups(window, Clock(), minGroups_, maxGroups_, ncases, enter, skip, solve,
                        fraction, report, ECancelPoll::kInsideSolve);
  if (cancelled) return 1;

  SendClosingTabulation(window, minGroups_, maxGroups_, tabulateAllSolutions_, ncases,
                        [&](int32_t k, TVector<int32_t>& scratch) {
                          return TabulatedMemberships(k, cases, scratch);
                        });
  return 0;
}

bool CKMeansEngineImpl::RunsSideBySide(int32_t ncases) const {
  // Several replications always; single ones when there are two numbers of
  // groups or more to solve: measured, a few runs side by side beat splitting
  // each pass, whose share of the pool's time goes to handing out the parts.
  if (numReplications_ >= 2) return true;
  const int64_t last = std::min<int64_t>(maxGroups_, ncases);
  return last - minGroups_ + 1 >= 2;
}

bool CKMeansEngineImpl::ReplayRow(CDrawnRow& drawn, int32_t row, CProgress& window,
                                  int64_t& counter, double total,
                                  std::vector<EStartMethod>& methods) {
  const int32_t k = drawn.k;
  const double D = drawn.outlierDistance;
  const bool several = numReplications_ > 1;
  const int32_t count = drawn.Count();
  // Where the reference's generator stands once the row's starts are drawn;
  // a failure of a run leaves it there.
  generator_ = count > 0 ? drawn.afterStart.back() : drawn.before;
  drawn.batch.Wait();

  for (int32_t r = 0; r < count; ++r) {
    CReplicationRun& run = drawn.batch.runs[static_cast<size_t>(r)];
    methods.push_back(drawn.methods[r]);
    CIterationProgress progress{&window, k, r + 1, &counter, total};
    CWindowRunHost host(&progress);
    const int32_t cancelledAt = run.log.Replay(host);
    if (cancelledAt >= 0) {
      // The run again, to the pass whose poll cancelled, for its means there.
      CPassLog stop(cancelledAt);
      TVector<CCase> restart = run.start;
      run.outcome = RunHostedIterationsOnMatrix(matrix_, restart, D, maxIterations_, &stop,
                                                scratch_, activePool_);
    }
    const IterationOutcome& outcome = run.outcome;
    replications_(row, r).SetSolution(k, r, outcome.means, outcome.threshold);
    RecordRun(row, methods[r], outcome);
    if (window.HasWindow())
      window.Send(ReplicationRow(r, several, methods[r], outcome, OutliersOn(D)),
                  static_cast<double>(counter) / total);
    if (cancelledAt >= 0) {
      // Nothing after this run happened: the generator as it stood after its
      // start, and the rows drawn ahead dropped.
      generator_ = drawn.afterStart[static_cast<size_t>(r)];
      return true;
    }
    counter += maxIterations_ - outcome.endPass;
  }
  if (drawn.startFailure) std::rethrow_exception(drawn.startFailure);
  return false;
}

CThreadPool* CKMeansEngineImpl::Pool() { return &pool_.For(threadCount_); }

void CKMeansEngineImpl::FastMemberships(const CReplication& replication,
                                        std::vector<int32_t>& out) {
  out.resize(static_cast<size_t>(matrix_.NumCases()));
  MembershipsOnMatrix(matrix_, replication.Means(), replication.GetThreshold(), scratch_,
                      activePool_, out.data());
}

void CKMeansEngineImpl::Choose(int32_t row, int32_t best) {
  bestReplication_[row] = best;
  // Held from here on, even if the report fails before the row is done.
  solutions_.Row(solutions_.First() + row) = replications_(row, best);
}

void CKMeansEngineImpl::ChooseReplicationFast(int32_t row, int32_t k,
                                              const std::vector<EStartMethod>& methods,
                                              int64_t startSeconds, CProgress& window,
                                              double fraction, const std::vector<double>* jitters,
                                              const std::vector<std::vector<int32_t>>& memberships,
                                              const std::vector<int32_t>* smallestGroup,
                                              const std::vector<double>* agreements) {
  const int32_t R = numReplications_;
  const int32_t ncases = matrix_.NumCases();
  std::vector<double> score(static_cast<size_t>(R));
  for (int32_t r = 0; r < R; ++r) score[r] = jitters != nullptr ? (*jitters)[r] : generator_.NextJitter();

  // Each replication's memberships are computed once; the pairs then only
  // cross-tabulate.
  // The pairs j < l listed in the order (0,1), (0,2), ..., (1,2), ...
  const int32_t pairs = R * (R - 1) / 2;
  std::vector<double> measured;
  if (agreements == nullptr) {
    std::vector<int32_t> pairFirst(static_cast<size_t>(pairs)), pairSecond(static_cast<size_t>(pairs));
    for (int32_t j = 0, p = 0; j + 1 < R; ++j)
      for (int32_t l = j + 1; l < R; ++l, ++p) {
        pairFirst[p] = j;
        pairSecond[p] = l;
      }
    // The pairs in a few runs of consecutive pairs, one cross-tabulation table each.
    const int32_t tableSize = (k + 1) * (k + 1);
    CThreadPool& pool = *activePool_;
    const int32_t runs = std::min(pairs, 4 * pool.Threads());
    measured.resize(static_cast<size_t>(pairs));
    agreementTables_.resize(static_cast<size_t>(runs) * tableSize);
    pool.Run(runs, [&](int32_t run) {
      int32_t* table = agreementTables_.data() + static_cast<size_t>(run) * tableSize;
      const int32_t begin = static_cast<int32_t>(static_cast<int64_t>(pairs) * run / runs);
      const int32_t end = static_cast<int32_t>(static_cast<int64_t>(pairs) * (run + 1) / runs);
      for (int32_t p = begin; p < end; ++p)
        measured[p] = MembershipAgreement(k, memberships[pairFirst[p]].data(),
                                          memberships[pairSecond[p]].data(), ncases, table);
    });
    agreements = &measured;
  }
  const std::vector<double>& agreement = *agreements;

  // Pair (j, l) is pair number j R - j (j + 1) / 2 + (l - j - 1) of that list.
  TMatrix<double> pairwise;
  pairwise.Resize(R, R);
  ScoreByAgreement(score.data(), R, [&](int32_t j, int32_t l) {
    const int64_t p = int64_t{j} * R - int64_t{j} * (j + 1) / 2 + (l - j - 1);
    const double a = agreement[static_cast<size_t>(p)];
    pairwise(j, l) = pairwise(l, j) = a;
    return a;
  });

  std::vector<bool> qualifies(static_cast<size_t>(R));
  std::vector<int32_t> sizes(static_cast<size_t>(k));
  for (int32_t r = 0; r < R; ++r) {
    int32_t smallest = 0;
    if (smallestGroup != nullptr) {
      smallest = (*smallestGroup)[static_cast<size_t>(r)];
    } else {
      CountGroupSizes(k, memberships[r].data(), ncases, sizes.data());
      smallest = *std::min_element(sizes.begin(), sizes.end());
    }
    qualifies[r] = smallest >= minGroupSize_;
  }
  bool noneQualified = false;
  const int32_t best = RankRow(row, score, pairwise, qualifies, &noneQualified);
  if (window.HasWindow())
    window.Send(PairwiseSection(row, k, methods, best, noneQualified, startSeconds), fraction);
}

void CKMeansEngineImpl::AlignWithPreviousFast(int32_t row,
                                              std::vector<std::vector<int32_t>>* memberships) {
  const int32_t k = solutions_.First() + row;
  std::vector<int32_t>& current = chosenMemberships_[row];
  CReplication& chosen = solutions_.Row(k);
  if (memberships != nullptr)
    current.swap((*memberships)[static_cast<size_t>(bestReplication_[row])]);
  else
    FastMemberships(chosen, current);
  if (row == 0 || !solutions_.Holds(k - 1)) return;

  const std::vector<int32_t>& previous = chosenMemberships_[row - 1];
  TMatrix<int32_t> crossTab;
  crossTab.Resize(k, k + 1);
  for (int32_t r = 0; r < k; ++r)
    for (int32_t c = 0; c <= k; ++c) crossTab(r, c) = 0;
  for (size_t i = 0; i < previous.size(); ++i) ++crossTab(previous[i] + 1, current[i] + 1);
  chosen.ReorderGroups(AlignGroupLabels(crossTab));
  // Reordered means can break distance ties another way: measure again.
  FastMemberships(chosen, current);
}

void CKMeansEngineImpl::ChooseReplication(int32_t row, int32_t k, const TVector<CCase>& cases,
                                          const std::vector<EStartMethod>& methods,
                                          int64_t startSeconds, CProgress& window,
                                          double fraction) {
  const int32_t R = numReplications_;
  std::vector<double> score(static_cast<size_t>(R));
  for (int32_t r = 0; r < R; ++r) score[r] = generator_.NextJitter();

  TMatrix<double> pairwise;
  pairwise.Resize(R, R);
  ScoreByAgreement(score.data(), R, [&](int32_t j, int32_t l) {
    const double a = replications_(row, j).Reproducibility(replications_(row, l), cases);
    pairwise(j, l) = pairwise(l, j) = a;
    return a;
  });

  std::vector<bool> qualifies(static_cast<size_t>(R));
  for (int32_t r = 0; r < R; ++r)
    qualifies[r] = replications_(row, r).SmallestGroupSize(cases) >= minGroupSize_;
  bool noneQualified = false;
  const int32_t best = RankRow(row, score, pairwise, qualifies, &noneQualified);
  if (window.HasWindow())
    window.Send(PairwiseSection(row, k, methods, best, noneQualified, startSeconds), fraction);
}

int32_t CKMeansEngineImpl::RankRow(int32_t row, std::vector<double>& score,
                                   const TMatrix<double>& pairwise,
                                   const std::vector<bool>& qualifies, bool* noneQualified) {
  const int32_t R = numReplications_;
  const int32_t best = ChooseBestReplication(score, qualifies, noneQualified);
  Choose(row, best);
  rankScores_[row] = score;
  std::vector<double>& agreements = rankAgreements_[row];
  agreements.assign(static_cast<size_t>(R) * R, 0.0);
  for (int32_t j = 0; j < R; ++j)
    for (int32_t l = 0; l < R; ++l) agreements[static_cast<size_t>(j) * R + l] = pairwise(j, l);
  return best;
}

std::wstring CKMeansEngineImpl::PairwiseSection(int32_t row, int32_t k,
                                                const std::vector<EStartMethod>& methods,
                                                int32_t best, bool noneQualified,
                                                int64_t startSeconds) const {
  const int32_t R = numReplications_;
  const std::vector<double>& score = rankScores_[row];
  const std::vector<double>& agreements = rankAgreements_[row];
  std::wstring text =
      FormatText(L"\n\n\nPairwise Reproducibility of Replicates (%d Groups)\n    |", k);
  for (int32_t r = 0; r < R; ++r) text += FormatText(L"  %3d ", r + 1);
  text += L"\n----+";
  for (int32_t r = 0; r < R; ++r) text += L"------";
  for (int32_t j = 0; j < R; ++j) {
    text += FormatText(L"\n%3d |", j + 1);
    for (int32_t l = 0; l < R; ++l)
      text += l == j ? std::wstring(L" -----")
                     : FormatDouble(L" %5.1lf", agreements[static_cast<size_t>(j) * R + l] * 100);
  }
  text += L"\n\nAvg |";
  for (int32_t r = 0; r < R; ++r) text += FormatDouble(L" %5.1lf", score[r] * 100);
  text += FormatText(L"\n\nReplication %d (%ls) has the best reproducibility (", best + 1,
                     StartMethodName(methods[best]));
  text += FormatDouble(L"%.1lf%%)", score[best] * 100);
  if (noneQualified) text += L"\n\n**Warning: No replication contains the minimum desired group size.";
  text += ElapsedTimeLine(startSeconds, Clock().NowSeconds());
  return text;
}

void CKMeansEngineImpl::AlignWithPrevious(int32_t row, const TVector<CCase>& cases) {
  const int32_t k = solutions_.First() + row;
  if (!solutions_.Holds(k - 1)) return;
  const CReplication& previous = solutions_.Solution(k - 1);
  CReplication& current = solutions_.Row(k);
  TMatrix<int32_t> crossTab = AlignmentCrossTab(current.GetGroupCount(),
                                                previous.Memberships(cases),
                                                current.Memberships(cases));
  current.ReorderGroups(AlignGroupLabels(crossTab));
}

const TVector<int32_t>* CKMeansEngineImpl::TabulatedMemberships(int32_t k,
                                                               const TVector<CCase>& cases,
                                                               TVector<int32_t>& scratch) const {
  if (!solutions_.Holds(k)) return nullptr;
  if (referenceMode_) {
    scratch = solutions_.Solution(k).Memberships(cases);
  } else {
    const std::vector<int32_t>& members = chosenMemberships_[static_cast<size_t>(k - solutions_.First())];
    const int32_t ncases = matrix_.NumCases();
    scratch.Resize(ncases);
    for (int32_t i = 0; i < ncases; ++i) scratch[i] = members[i];
  }
  return &scratch;
}

void CKMeansEngineImpl::GetEstimatedRange(int32_t& min, int32_t& max) const {
  min = INT32_MAX;
  max = INT32_MIN;
  for (int32_t row = 0; row < solutions_.Rows(); ++row) {
    const int32_t k = solutions_.First() + row;
    if (!solutions_.Holds(k)) continue;
    if (k < min) min = k;
    if (k > max) max = k;
  }
}

CSolutionRange CKMeansEngineImpl::EstimatedRange() const {
  int32_t min = 0;
  int32_t max = 0;
  GetEstimatedRange(min, max);
  CSolutionRange range;
  range.Set(min, max);
  return range;
}

void CKMeansEngineImpl::SetClock(const IClock* clock) { clock_ = clock; }

bool CKMeansEngineImpl::HoldsSolution(int32_t k) const { return solutions_.Holds(k); }

TVector<CCase> CKMeansEngineImpl::SolutionMeans(int32_t k) const {
  return solutions_.Solution(k).GetMeans();
}

TVector<int32_t> CKMeansEngineImpl::SolutionMemberships(int32_t k) const {
  // The fast path kept each chosen solution's memberships when it chose it.
  const size_t row = static_cast<size_t>(k - solutions_.First());
  const int32_t ncases = store_.NumCasesAtEstimation();
  if (!referenceMode_ && row < chosenMemberships_.size() &&
      static_cast<int32_t>(chosenMemberships_[row].size()) == ncases) {
    TVector<int32_t> memberships(ncases);
    for (int32_t i = 0; i < ncases; ++i) memberships[i] = chosenMemberships_[row][i];
    return memberships;
  }
  return solutions_.Solution(k).Memberships(store_.EstimationCases());
}

int32_t CKMeansEngineImpl::ChosenReplication(int32_t k) const {
  return bestReplication_[k - solutions_.First()];
}

std::vector<double> CKMeansEngineImpl::ReplicationScores(int32_t k) const {
  return rankScores_[static_cast<size_t>(k - solutions_.First())];
}

double CKMeansEngineImpl::PairwiseAgreement(int32_t k, int32_t a, int32_t b) const {
  const std::vector<double>& agreements =
      rankAgreements_[static_cast<size_t>(k - solutions_.First())];
  return agreements[static_cast<size_t>(a) * rankedReplications_ + b];
}

void CKMeansEngineImpl::RecordRun(int32_t row, EStartMethod method,
                                  const IterationOutcome& outcome) {
  // The loop ran out of passes: it ended at the cap without converging.
  const bool capped = !outcome.cancelled && outcome.endPass >= maxIterations_;
  runs_[static_cast<size_t>(row)].push_back({method, outcome.passes, capped});
}

TVector<int32_t> CKMeansEngineImpl::MembershipsOf(const CReplication& solution) {
  const int32_t ncases = store_.NumCasesAtEstimation();
  if (referenceMode_ || matrix_.NumCases() != ncases)
    return solution.Memberships(store_.EstimationCases());
  TVector<int32_t> memberships(ncases);
  MembershipsOnMatrix(matrix_, solution.Means(), solution.GetThreshold(), scratch_, Pool(),
                      memberships.Data());
  return memberships;
}

std::vector<CReplicationRunFigures> CKMeansEngineImpl::ReplicationRuns(int32_t k) const {
  return runs_[static_cast<size_t>(k - solutions_.First())];
}

const CReplication& CKMeansEngineImpl::ReplicationSolution(int32_t k, int32_t r) const {
  return replications_(k - solutions_.First(), r);
}

void CKMeansEngineImpl::SetThreadCount(int32_t n) {
  CheckThreadCount(n);
  threadCount_ = n;
}
