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

}  // namespace

CKMeansEngineImpl::CKMeansEngineImpl() = default;
CKMeansEngineImpl::~CKMeansEngineImpl() = default;

void CKMeansEngineImpl::SetParameters(const CKMeansParameters& parameters) {
  RefuseDuringEstimation(Estimating(), kParametersWhileEstimating);
  // Checked before anything is stored, so that a refused call changes nothing.
  const int32_t minGroups = parameters.minGroups, maxGroups = parameters.maxGroups;
  const int64_t count = static_cast<int64_t>(maxGroups) - minGroups + 1;
  if (count < 0)
    throw CBasicException(
        FormatText(L"The maximum number of groups (%d) is more than one below the minimum number "
                   L"of groups (%d); the parameters are left as they were.",
                   maxGroups, minGroups),
        E_FAIL);
  params_ = parameters;
  // Entries are kept by position; those at or beyond the new count go.
  userGroupMeansCount_ = static_cast<int32_t>(count);
  userGroupMeans_.erase(userGroupMeans_.lower_bound(userGroupMeansCount_), userGroupMeans_.end());
}

void CKMeansEngineImpl::AddUserStartCase(const CCaseMembership& record) {
  RefuseDuringEstimation(Estimating(), kUserStartsWhileEstimating);
  if (params_.minGroups == 0 || params_.maxGroups == 0)
    throw CBasicException(L"User start cases cannot be added before parameters are set.", E_FAIL);
  if (record.MinGroups() != params_.minGroups)
    throw CBasicException(L"A user start case has an invalid minimum number of groups.", E_FAIL);
  if (record.MaxGroups() != params_.maxGroups)
    throw CBasicException(L"A user start case has an invalid maximum number of groups.", E_FAIL);
  userStartCases_.push_back(record);
}

void CKMeansEngineImpl::AddUserGroupMeans(int32_t numGroups, const TVector<CCase>& groups) {
  RefuseDuringEstimation(Estimating(), kUserStartsWhileEstimating);
  if (params_.minGroups == 0 || params_.maxGroups == 0)
    throw CBasicException(L"User start group means cannot be added before parameters are set.",
                          E_FAIL);
  if (numGroups < params_.minGroups || numGroups > params_.maxGroups)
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
  userGroupMeans_[numGroups - params_.minGroups] = groups;
}

int32_t CKMeansEngineImpl::Estimate(IStatusWindow* window, std::wstring& errorText) {
  // A running estimation's runs read the case matrix and its results on other
  // threads: a nested one is refused before anything is touched.
  return RunEstimate<CProgress>(window, errorText,
                                [&](CProgress& progress) { return EstimateUnchecked(progress); });
}

void CKMeansEngineImpl::CheckParameters() const {
  if (params_.minGroups < 1)
    throw CBasicException(
        FormatText(L"The minimum number of groups must be at least 1; it is %d.", params_.minGroups),
        E_FAIL);
  if (params_.numReplications < 1)
    throw CBasicException(
        FormatText(L"The number of replications must be at least 1; it is %d.", params_.numReplications),
        E_FAIL);
  if (params_.maxIterations < 1)
    throw CBasicException(
        FormatText(L"The maximum number of iterations must be at least 1; it is %d.",
                   params_.maxIterations),
        E_FAIL);
  if (!orvane::IsStartStrategy(params_.startStrategy))
    throw CBasicException(
        FormatText(L"The start strategy must be one of 0 to 6; it is %d.", params_.startStrategy), E_FAIL);
}

std::wstring CKMeansEngineImpl::Header(int32_t effectiveSeed) const {
  std::wstring text = FormatTitleLine(kTitleFormat, Clock().LocalNow());
  text += GroupRangeLines(params_.minGroups, params_.maxGroups);
  text += ParameterLine(L"Number of replications", params_.numReplications);
  text += ParameterLine(L"Maximum number of iterations", params_.maxIterations);
  text += ParameterLine(L"Minimum group size", params_.minGroupSize);
  if (OutliersOn(params_.outlierDistance))
    text += ParameterLine(L"Outlier Distance", params_.outlierDistance);
  else
    text += L"\nIncluding all cases (no outliers)";
  text += ParameterLine(L"Random number seed", effectiveSeed);
  text += StrategyStartLine(params_.startStrategy);
  return text;
}

int32_t CKMeansEngineImpl::EstimateUnchecked(CProgress& progress) {
  CheckParameters();
  const int32_t seed = EffectiveSeed(params_.randomSeed, Clock());
  generator_.Seed(static_cast<uint32_t>(seed));
  seedUsed_ = seed;

  progress.Show(kWindowTitle);
  if (progress.HasWindow()) progress.Send(Header(seed), 0.0);

  const int32_t minGroups = params_.minGroups, maxGroups = params_.maxGroups;
  const int64_t span = static_cast<int64_t>(maxGroups) - minGroups + 1;
  const int32_t numRows = span > 0 ? static_cast<int32_t>(span) : 0;
  const int32_t R = params_.numReplications;
  CKMeansRow blank;
  blank.replications.resize(static_cast<size_t>(R));
  rows_.assign(static_cast<size_t>(numRows), blank);
  solutions_.Reset(minGroups, maxGroups);
  rankedReplications_ = R;
  store_.BeginEstimation();
  const int32_t ncases = store_.NumCasesAtEstimation();

  CKMeansEstimation estimation;
  estimation.params = params_;
  estimation.store = &store_;
  estimation.clock = &Clock();
  estimation.progress = &progress;
  estimation.generator = &generator_;
  estimation.solutions = &solutions_;
  estimation.rows = &rows_;
  estimation.userStarts = [this](int32_t k) {
    CUserStarts user;
    user.startCases = &userStartCases_;
    const int32_t position = k - params_.minGroups;
    const auto entry = userGroupMeans_.find(position);
    if (position < userGroupMeansCount_ && entry != userGroupMeans_.end())
      user.means = &entry->second;
    return user;
  };
  estimation.total = static_cast<double>(params_.maxIterations) * numRows * R;
  // Made before the rows so that it acts after they are gone, at the end of
  // every estimation (cancelled and failed ones too): the runs' state is given
  // back before the host reads the solutions, instead of being held while it
  // works on them.
  struct CRunRelease {
    CMatrixWorkspace& workspace;
    ~CRunRelease() { workspace.ReleaseRuns(); }
  } release{workspace_};
  const std::unique_ptr<IKMeansRows> rows = ChooseRows(estimation);

  bool cancelled = false;
  const auto enter = [](int32_t) {};
  const auto skip = [&](int32_t k) {
    if (progress.HasWindow()) progress.Send(SkipMessage(k), estimation.Fraction());
    estimation.counter += params_.maxIterations;
    return true;
  };
  // The row's heading and its replications, with their status lines, polls
  // and rows; false when the host cancelled in one of them.
  const auto solve = [&](int32_t k) {
    // With as many groups as cases every case is its own group: no outliers,
    // for the rest of this estimation and, in the stored parameters, for
    // later ones until the parameters are set again.
    if (k == ncases) estimation.params.outlierDistance = params_.outlierDistance = 0.0;
    if (progress.HasWindow())
      progress.Send(SolutionHeader(k, R > 1, OutliersOn(estimation.params.outlierDistance)),
                  estimation.Fraction());
    cancelled = !rows->Solve(k);
    return !cancelled;
  };
  // The ranking, the choice, its alignment with the previous row and the
  // group means section.
  const auto report = [&](int32_t k, int64_t startSeconds) { rows->Report(k, startSeconds); };
  ForEachNumberOfGroups(progress, Clock(), minGroups, maxGroups, ncases, enter, skip, solve,
                        [&] { return estimation.Fraction(); }, report, ECancelPoll::kInsideSolve);
  if (cancelled) return 1;

  SendClosingTabulation(progress, minGroups, maxGroups, params_.tabulateAllSolutions, ncases,
                        [&](int32_t k, TVector<int32_t>& scratch) -> const TVector<int32_t>* {
                          if (!solutions_.Holds(k)) return nullptr;
                          rows->ChosenMemberships(k, scratch);
                          return &scratch;
                        });
  return 0;
}

std::unique_ptr<IKMeansRows> CKMeansEngineImpl::ChooseRows(CKMeansEstimation& estimation) {
  // The reference works on copies of the cases as records; the fast path on
  // one flat matrix of their values, with one pool for the whole estimation
  // whatever a window callback changes.
  if (referenceMode_) {
    workspace_.matrix = CCaseMatrix();
    return MakeReferenceRows(estimation);
  }
  workspace_.matrix.Assign(store_);
  workspace_.matrix.MakeBlocked(CCaseMatrix::kBlockedValuesInCache);
  CThreadPool& pool = *Pool();
  // On several threads the replications run side by side, one per thread,
  // and the rows after the current one are drawn and run ahead of it.
  if (pool.Threads() > 1 && RunsSideBySide(store_.NumCasesAtEstimation()))
    return MakePipelinedRows(estimation, workspace_, pool);
  return MakeSerialRows(estimation, workspace_, pool);
}

bool CKMeansEngineImpl::RunsSideBySide(int32_t ncases) const {
  // Several replications always; single ones when there are two numbers of
  // groups or more to solve: measured, a few runs side by side beat splitting
  // each pass, whose share of the pool's time goes to handing out the parts.
  if (params_.numReplications >= 2) return true;
  const int64_t last = std::min<int64_t>(params_.maxGroups, ncases);
  return last - params_.minGroups + 1 >= 2;
}

CThreadPool* CKMeansEngineImpl::Pool() { return &pool_.For(threadCount_); }

// Looks at each row, so skipped numbers in between do no harm. With no solution at all the limits
// stay inverted, min at INT32_MAX and max at INT32_MIN, and callers must test for min > max.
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

bool CKMeansEngineImpl::HoldsSolution(int32_t k) const { return solutions_.Holds(k); }

TVector<CCase> CKMeansEngineImpl::SolutionMeans(int32_t k) const {
  return solutions_.Solution(k).GetMeans();
}

TVector<int32_t> CKMeansEngineImpl::SolutionMemberships(int32_t k) const {
  // The fast path kept each chosen solution's memberships when it chose it.
  const size_t row = static_cast<size_t>(k - solutions_.First());
  const int32_t ncases = store_.NumCasesAtEstimation();
  if (row < rows_.size() && static_cast<int32_t>(rows_[row].memberships.size()) == ncases) {
    TVector<int32_t> memberships(ncases);
    for (int32_t i = 0; i < ncases; ++i) memberships[i] = rows_[row].memberships[i];
    return memberships;
  }
  CCaseMatrix values;
  values.Assign(store_);
  return solutions_.Solution(k).Memberships(values);
}

int32_t CKMeansEngineImpl::ChosenReplication(int32_t k) const {
  return rows_[static_cast<size_t>(k - solutions_.First())].chosen;
}

std::vector<double> CKMeansEngineImpl::ReplicationScores(int32_t k) const {
  return rows_[static_cast<size_t>(k - solutions_.First())].scores;
}

std::vector<double> CKMeansEngineImpl::ReplicationAgreements(int32_t k) const {
  if (ReplicationScores(k).empty()) return {};
  std::vector<double> agreements(static_cast<size_t>(rankedReplications_), 0.0);
  ScoreByAgreement(agreements.data(), rankedReplications_,
                   [&](int32_t a, int32_t b) { return PairwiseAgreement(k, a, b); });
  return agreements;
}

double CKMeansEngineImpl::PairwiseAgreement(int32_t k, int32_t a, int32_t b) const {
  const std::vector<double>& agreements = rows_[static_cast<size_t>(k - solutions_.First())].agreements;
  return agreements[static_cast<size_t>(a) * rankedReplications_ + b];
}

TVector<int32_t> CKMeansEngineImpl::MembershipsOf(const CReplication& solution) {
  const int32_t ncases = store_.NumCasesAtEstimation();
  if (referenceMode_ || workspace_.matrix.NumCases() != ncases) {
    CCaseMatrix values;
    values.Assign(store_);
    return solution.Memberships(values);
  }
  TVector<int32_t> memberships(ncases);
  MembershipsOnMatrix(workspace_.matrix, solution.Means(), solution.GetThreshold(),
                      workspace_.scratch, Pool(), memberships.Data());
  return memberships;
}

std::vector<CReplicationRunFigures> CKMeansEngineImpl::ReplicationRuns(int32_t k) const {
  return rows_[static_cast<size_t>(k - solutions_.First())].runs;
}

const CReplication& CKMeansEngineImpl::ReplicationSolution(int32_t k, int32_t r) const {
  return rows_[static_cast<size_t>(k - solutions_.First())].replications[static_cast<size_t>(r)];
}

