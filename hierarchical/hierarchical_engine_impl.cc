/*
 * Runs hierarchical clustering for a range of group counts and answers later questions about the
 * stored solutions. Estimate clears the old results, checks the parameters and hands over to
 * RunEstimation, whose callbacks solve, report and skip each number of groups. Outside reference
 * mode one agglomeration, made at the first solve, supplies the cuts for the whole range and
 * leaves its merge sequence in the object. The query methods read those stored solutions and
 * merges, and MergeSequence repeats the agglomeration when none was recorded.
 */
#include "hierarchical/hierarchical_engine_impl.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <utility>

#include "foundation/basic_exception.h"
#include "hierarchical/agglomeration.h"
#include "hierarchical/agglomeration_cuts.h"
#include "hierarchical/cancel_poll.h"
#include "hierarchical/linkage_method.h"
#include "hierarchical/linkage_policies.h"
#include "foundation/failure_status.h"
#include "foundation/thread_pool.h"
#include "report/group_means_report.h"
#include "report/estimation_loop.h"
#include "report/estimation_scope.h"
#include "report/progress.h"
#include "report/report_framing.h"
#include "report/closing_tabulation.h"
#include "model/group_sizes.h"

namespace {

const wchar_t kWindowTitle[] = L"QIV (Hierarchical) Computation";
const char kTitleFormat[] =
    "QIV (Hierarchical) Computation (%#m/%#d/%Y %#I:%M:%S %p)\n"
    "=====================================================";

// The header's linkage line; nothing for a value outside the three linkages.
const wchar_t* LinkageLine(int32_t linkage) {
  const CLinkageText* text = LinkageText(linkage);
  return text != nullptr ? text->headerLine : L"";
}

// The progress fraction of g within [min, max]; 0 for a range of one number.
double Fraction(int64_t g, int64_t min, int64_t max) {
  // A single-number range would otherwise divide zero by zero. For 2 to 6 groups, g = 3 gives 1 /
  // 4 = 0.25.
  if (max == min) return 0.0;
  return static_cast<double>(g - min) / static_cast<double>(max - min);
}

}  // namespace

CHierarchicalEngineImpl::~CHierarchicalEngineImpl() = default;

void CHierarchicalEngineImpl::SetParameters(const CHierarchicalParameters& parameters) {
  // RunEstimation reads params_ throughout, its callbacks included, so a change halfway would mix
  // two settings in one run.
  RefuseDuringEstimation(Estimating(), kParametersWhileEstimating);
  params_ = parameters;
}

bool CHierarchicalEngineImpl::HoldsSolution(int32_t k) const { return solutions_.Holds(k); }

TVector<CCase> CHierarchicalEngineImpl::SolutionMeans(int32_t k) const {
  return solutions_.Solution(k).GetMeans();
}

// Memberships are not stored: they are worked out anew from the record, which was given the group
// means, and the store's cases. They need not equal SolutionTreeMemberships, which follows the
// merges instead.
TVector<int32_t> CHierarchicalEngineImpl::SolutionMemberships(int32_t k) const {
  CCaseMatrix values;
  values.Assign(store_);
  return SharedMemberships(solutions_.Solution(k), values);
}

TVector<int32_t> CHierarchicalEngineImpl::SharedMemberships(const CReplication& record,
                                                            const CCaseMatrix& values) const {
  const int32_t n = values.NumCases();
  TVector<int32_t> result(n);
  // Parts of at least 4,096 cases: below that the hand-over costs more than
  // the assignments.
  constexpr int32_t kCasesPerPart = 4096;
  CThreadPool& pool = pool_.For(threadCount_);
  // With 8 threads, 10,000 cases give min(32, 2) = 2 parts, 0 to 4,999 and 5,000 to 9,999; 3,000
  // cases give one part.
  const int32_t parts = std::min(4 * pool.Threads(), std::max(1, n / kCasesPerPart));
  pool.Run(parts, [&](int32_t p) {
    // The product is taken in 64 bits, since n times p can pass the 32-bit range: 100 million
    // cases times 32 parts is 3.2 billion. Each part's last is the next one's first, so the parts
    // cover every case once and write separate elements of result.
    const int32_t first = static_cast<int32_t>(int64_t{n} * p / parts);
    const int32_t last = static_cast<int32_t>(int64_t{n} * (p + 1) / parts);
    record.AssignCases(values, first, last, result.Data());
  });
  return result;
}

TVector<int32_t> CHierarchicalEngineImpl::SolutionTreeMemberships(int32_t k) const {
  const int32_t n = store_.NumCasesAtEstimation();
  // The recorded merges are cut in place, without the copy MergeSequence returns. A run that got
  // stuck goes through MergeSequence for its exception.
  if (mergesRecorded_ && mergesStuckAt_ == 0) return TreeCut(merges_, n, k);
  return TreeCut(MergeSequence(), n, k);
}

// Returns the recorded merges, or computes them when the estimation ran in reference mode, was
// cancelled or failed before recording. A recomputation is not kept, so each such call pays for a
// whole agglomeration.
std::vector<CMergeStep> CHierarchicalEngineImpl::MergeSequence() const {
  if (!estimated_)
    throw CBasicException(L"There is no merge sequence: no estimation has taken the cases yet.",
                          E_FAIL);
  if (mergesRecorded_) {
    if (mergesStuckAt_ > 0) throw NoFiniteDistanceError(mergesStuckAt_);
    return merges_;
  }
  CCaseMatrix cases;
  cases.Assign(store_);
  // The linkage is the one saved at estimation, because SetParameters may have changed params_
  // since.
  if (referenceMode_ || cases.NumCases() < 2) return AgglomerationMergeSequence(cases, estimatedLinkage_);
  // Asking for the single cut at one group makes the run go through all the merges.
  CAgglomerationCuts run = AgglomerateCuts(cases, 1, 1, estimatedLinkage_, &pool_.For(threadCount_));
  if (run.stuckAt > 0) throw NoFiniteDistanceError(run.stuckAt);
  // The explicit move is needed: a member of a local object is not moved implicitly on return, so
  // the vector would be copied.
  return std::move(run.merges);
}

int32_t CHierarchicalEngineImpl::Estimate(IStatusWindow* window, std::wstring& errorText) {
  return RunEstimate<CProgress>(
      window, errorText, [&](CProgress& progress) -> int32_t {
        // Whatever an earlier estimation stored is gone, even if this one fails.
        solutions_.Clear();
        estimatedRange_.Set(params_.minGroups, params_.maxGroups);
        // Stays false until RunEstimation has called BeginEstimation, so after a refused parameter
        // MergeSequence reports that no cases were taken instead of using stale merges.
        estimated_ = false;
        mergesRecorded_ = false;
        merges_.clear();
        mergesStuckAt_ = 0;
        if (params_.minGroups < 1)
          throw CBasicException(
              FormatText(L"The minimum number of groups must be at least 1; it is %d.", params_.minGroups),
              E_FAIL);
        RequireValidLinkage(params_.linkage);
        progress.Show(kWindowTitle);
        return RunEstimation(progress);
      });
}

int32_t CHierarchicalEngineImpl::RunEstimation(CProgress& progress) {
  // Held in 64 bits so that the differences in Fraction cannot overflow for extreme group limits.
  const int64_t min = params_.minGroups;
  const int64_t max = params_.maxGroups;
  if (progress.HasWindow()) {
    std::wstring header = FormatTitleLine(kTitleFormat, Clock().LocalNow());
    header += GroupRangeLines(params_.minGroups, params_.maxGroups);
    header += LinkageLine(params_.linkage);
    progress.Send(header, 0.0);
  }

  solutions_.Reset(params_.minGroups, params_.maxGroups);

  store_.BeginEstimation();
  estimated_ = true;
  estimatedLinkage_ = params_.linkage;
  const int32_t numCases = store_.NumCasesAtEstimation();
  CCaseMatrix values;  // a view of the estimation's cases in the store
  values.Assign(store_);

  // The fast path: one run, at the point where the reference runs its first
  // agglomeration, gives every cut from the minimum up to the largest number
  // of groups that has a solution.
  CAgglomerationCuts cuts;
  bool cutsMade = false;
  double position = 0.0;  // the progress fraction of the current k
  const auto enter = [&](int32_t groups) { position = Fraction(groups, min, max); };
  const auto skip = [&](int32_t groups) {
    if (progress.HasWindow()) progress.Send(SkipMessage(groups), position);
    return true;
  };
  // Stores the solution for one number of groups and returns false only when the host cancelled.
  // In reference mode every call runs its own agglomeration; otherwise the first call makes all
  // the cuts and later calls just pick theirs.
  const auto solve = [&](int32_t groups) {
    if (progress.HasWindow())
      progress.Send(FormatText(L"\n\nSolution for %d Groups", groups), position);
    CReplication& record = solutions_.Row(groups);
    if (referenceMode_) {
      record.SetSolution(groups, 0, AgglomerateCases(values, groups, params_.linkage), DBL_MAX);
      return true;
    }
    if (!cutsMade) {
      // No cut can have more groups than cases: a maximum of 10 with 6 cases gives 6.
      const int32_t highest = static_cast<int32_t>(max < numCases ? max : numCases);
      // The host is asked for a cancel during the run, at most every poll
      // interval; its cancel leaves no solution for this number of groups.
      CCancelPoll cancel(progress.HasWindow() ? std::function<bool()>([&] { return progress.PollCancel(position); })
                                              : std::function<bool()>(),
                         pollInterval_);
      cuts = AgglomerateCuts(values, groups, highest, params_.linkage, &pool_.For(threadCount_), &cancel);
      // Leaves before anything is recorded, so a later MergeSequence recomputes the merges rather
      // than returning a partial list.
      if (cuts.canceled) return false;
      cutsMade = true;
      mergesRecorded_ = true;
      // Recorded before the check below can throw, so MergeSequence raises the same error later
      // without another run.
      mergesStuckAt_ = cuts.stuckAt;
      merges_ = std::move(cuts.merges);
      // A run stuck at 4 clusters cannot reach 2 groups, so a range starting at 2 fails here,
      // while one starting at 4 goes on with its cuts.
      if (cuts.stuckAt > groups) throw NoFiniteDistanceError(cuts.stuckAt);
    }
    // The index counts from min whereas the run began at the groups of the first call, so the two
    // agree only because the first number solved is the minimum.
    TVector<CCase>& means = cuts.means[static_cast<size_t>(groups - min)];
    record.SetSolution(groups, 0, means, DBL_MAX);
    // The cut is emptied once stored, so each number of groups can be solved only once per run.
    means = TVector<CCase>();
    return true;
  };
  const auto fraction = [&] { return position; };
  const auto report = [&](int32_t groups, int64_t start) {
    if (!progress.HasWindow()) return;
    const CReplication& record = solutions_.Solution(groups);
    // Computed once for both the report and the group sizes, and not at all without a window.
    const TVector<int32_t> memberships = SharedMemberships(record, values);
    std::wstring piece = GroupMeansReport(store_.Labels(), record.Means(), values, memberships,
                                          CountGroupSizes(memberships, record.GetGroupCount()),
                                          params_.showSortedDeviations);
    piece += L"\n\n\n";
    piece += ElapsedTimeLine(start, Clock().NowSeconds());
    progress.Send(piece, position);
  };
  ForEachNumberOfGroups(progress, Clock(), params_.minGroups, params_.maxGroups, numCases, enter, skip, solve,
                        fraction, report);

  // The callback answers null for a number of groups without a solution, such as one skipped or
  // cancelled. Otherwise the pointer refers to the caller's scratch, which the next call
  // overwrites.
  SendClosingTabulation(progress, params_.minGroups, params_.maxGroups, params_.tabulateAllSolutions, numCases,
                        [&](int32_t groups, TVector<int32_t>& scratch) -> const TVector<int32_t>* {
                          if (!solutions_.Holds(groups)) return nullptr;
                          scratch = SharedMemberships(solutions_.Solution(groups), values);
                          return &scratch;
                        });
  return progress.Result();
}

