/*
 * Runs k-means as a loop between a kernel, which computes one pass, and a driver, which decides
 * whether another follows. RunIterations points the reference kernel at the caller's centres and
 * at the outcome's own means and counts, so these are filled in place and just the driver's
 * figures are copied at the end. Each pass's figures go to CPassSteps, which derives the next
 * outlier limit from them, tells the host, tests for convergence and then polls for a cancel. A
 * host can be a progress window or a log that is replayed to another host later.
 */
#include "kmeans/iteration.h"

#include <cfloat>
#include <cmath>

#include "foundation/basic_exception.h"
#include "model/euclidean_distance.h"
#include "report/report_framing.h"

namespace {

// The reference pass: straight over the rows of the case matrix, the
// distances by the shared rule, each case's group kept in the run's own list.
class CReferencePass : public IPassKernel {
 public:
  // Holds references into outcome, so outcome must already have k means and counts and must
  // outlive the kernel.
  CReferencePass(const CCaseMatrix& cases, TVector<CCase>& centres, CIterationOutcome& outcome)
      : cases_(cases), centres_(centres), means_(outcome.means), counts_(outcome.counts),
        groups_(cases.NumCases(), -1), distances_(centres.Size()) {}

  CPassFigures Pass(bool first, bool outliersOn, double limit) override {
    const int32_t k = centres_.Size();
    const int32_t nvars = cases_.NumVariables();
    CPassFigures figures;
    // The means still hold the previous pass's result, so they are cleared before being used as
    // running sums.
    for (int32_t g = 0; g < k; ++g) {
      means_[g].Fill(0.0);
      counts_[g] = 0;
    }
    for (int32_t c = 0; c < cases_.NumCases(); ++c) {
      const double* x = cases_.Row(c);
      for (int32_t g = 0; g < k; ++g)
        distances_[g] = EuclideanDistance(x, centres_[g].Variables().Data(), nvars);
      const int32_t g = distances_.MinIndex();
      // The first pass counts every case as moved.
      if (first || groups_[c] != g) ++figures.moved;
      groups_[c] = g;
      if (outliersOn) {
        const double d = distances_.MinValue();
        const double d2 = d * d;
        // Added before the limit test, so outliers also count towards the mean square that sets
        // the next limit.
        figures.sumsq += d2;
        // A case exactly at the limit stays in. A case beyond it keeps its group in groups_, so a
        // later pass can still tell whether it moved.
        if (d2 > limit) {
          ++figures.outliers;
          continue;
        }
      }
      double* sum = means_[g].Variables().Data();
      for (int32_t v = 0; v < nvars; ++v) sum[v] += x[v];
      ++counts_[g];
    }
    // A group without members keeps the zero mean: its earlier centre is not kept.
    for (int32_t g = 0; g < k; ++g)
      if (counts_[g] >= 1) means_[g] /= counts_[g];
    return figures;
  }

  bool MeansEqualCentres() const override {
    for (int32_t g = 0; g < means_.Size(); ++g)
      if (means_[g] != centres_[g]) return false;
    return true;
  }

  void AdoptMeans() override { centres_ = means_; }

 private:
  const CCaseMatrix& cases_;
  TVector<CCase>& centres_;
  TVector<CCase>& means_;
  TVector<int32_t>& counts_;
  TVector<int32_t> groups_;  // each case's group in the latest pass, -1 before the first
  TVector<double> distances_;
};

}  // namespace

void CWindowRunHost::PassDone(int32_t pass, int32_t ncases, const CPassFigures& figures) {
  if (progress_ == nullptr || progress_->window == nullptr || !progress_->window->HasWindow())
    return;
  progress_->window->Status(
      FormatText(L"%d Groups, Replication %d, Iteration %d: %d cases classified, %d moved",
                 progress_->numGroups, progress_->replication, pass + 1,
                 ncases - figures.outliers, figures.moved));
}

bool CWindowRunHost::Cancelled(int32_t) {
  if (progress_ == nullptr) return false;
  // Polled before the counter advances: at 3 of 10 the window sees 0.3, and the counter becomes 4
  // only if the run goes on.
  if (progress_->window != nullptr &&
      progress_->window->PollCancel(progress_->counter != nullptr
                                        ? static_cast<double>(*progress_->counter) / progress_->total
                                        : 0.0))
    return true;
  if (progress_->counter != nullptr) ++*progress_->counter;
  return false;
}

void CPassLog::PassDone(int32_t, int32_t ncases, const CPassFigures& figures) {
  entries_.push_back({ncases, figures, false});
}

bool CPassLog::Cancelled(int32_t pass) {
  // Marks the entry PassDone has just added, so PassDone must come first for each pass.
  entries_.back().polled = true;
  return pass == stopAtPoll_;
}

int32_t CPassLog::Replay(IRunHost& host) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const int32_t pass = static_cast<int32_t>(i);
    host.PassDone(pass, entries_[i].ncases, entries_[i].figures);
    // A converged pass was never polled, so the host gets no poll for it here either. The entry's
    // position serves as the pass number, which requires a log kept from pass 0.
    if (entries_[i].polled && host.Cancelled(pass)) return pass;
  }
  return -1;
}

void RecordDriveFigures(const CDriveFigures& figures, CIterationOutcome& outcome) {
  outcome.passes = figures.passes;
  outcome.endPass = figures.endPass;
  outcome.outliers = figures.outliers;
  outcome.threshold = figures.threshold;
  outcome.cancelled = figures.cancelled;
}

CPassSteps::CPassSteps(int32_t ncases, double outlierDistance, int32_t maxPasses, IRunHost* host)
    : ncases_(ncases), D_(outlierDistance), outliersOn_(outlierDistance >= 1.0),
      // In the first pass D * R is about the largest finite double, so no case
      // at a finite distance is an outlier.
      R_(outliersOn_ ? DBL_MAX / outlierDistance : 0.0), maxPasses_(maxPasses), host_(host) {}

void CPassSteps::Passed(IPassKernel& kernel, const CPassFigures& pass) {
  // With distance 2, 4 cases and a sum of 20, the mean square is 5 and the next limit 10. Updating
  // before the convergence test lets the final threshold reflect the last pass.
  if (outliersOn_) R_ = pass.sumsq / ncases_;
  figures_.outliers = pass.outliers;
  if (host_ != nullptr) host_->PassDone(pass_, ncases_, pass);
  // Must precede AdoptMeans, after which means and centres would match regardless.
  if (kernel.MeansEqualCentres()) {
    done_ = true;
    return;
  }
  kernel.AdoptMeans();
  if (host_ != nullptr && host_->Cancelled(pass_)) {
    figures_.cancelled = true;
    done_ = true;
    // Leaves pass_ unadvanced, so endPass names the cancelled pass.
    return;
  }
  ++pass_;
}

CDriveFigures CPassSteps::Figures() const {
  CDriveFigures figures = figures_;
  figures.endPass = pass_;
  // With a maximum of 10, converging at index 3 gives endPass 3 and 4 passes; running out gives
  // endPass 10 and 10 passes.
  figures.passes = pass_ + 1 < maxPasses_ ? pass_ + 1 : maxPasses_;
  figures.threshold = outliersOn_ ? D_ * R_ : DBL_MAX;
  return figures;
}

CDriveFigures DrivePasses(IPassKernel& kernel, int32_t ncases, double outlierDistance,
                          int32_t maxPasses, IRunHost* host) {
  CPassSteps steps(ncases, outlierDistance, maxPasses, host);
  while (!steps.Done()) steps.Passed(kernel, kernel.Pass(steps.First(), steps.OutliersOn(), steps.Limit()));
  return steps.Figures();
}

CDriveFigures DriveIterations(IPassKernel& kernel, int32_t ncases, double outlierDistance,
                              int32_t maxPasses, const CIterationProgress* progress) {
  CWindowRunHost host(progress);
  return DrivePasses(kernel, ncases, outlierDistance, maxPasses, &host);
}

CIterationOutcome RunIterations(const CCaseMatrix& cases, TVector<CCase>& centres,
                               double outlierDistance, int32_t maxPasses,
                               const CIterationProgress* progress) {
  const int32_t k = centres.Size();
  CIterationOutcome outcome;
  // Sizes the means to k and provides the result when no pass runs.
  outcome.means = centres;
  outcome.counts.Resize(k);
  for (int32_t g = 0; g < k; ++g) outcome.counts[g] = 0;
  CReferencePass kernel(cases, centres, outcome);
  const CDriveFigures figures =
      DriveIterations(kernel, cases.NumCases(), outlierDistance, maxPasses, progress);
  RecordDriveFigures(figures, outcome);
  return outcome;
}
