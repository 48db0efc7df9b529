#pragma once
// One k-means run for a fixed number of groups: assign every case to its
// nearest centre, recompute the group means, optionally set outlying cases
// aside, until the means stop changing, the pass limit is used up or the host
// cancels.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "report/progress.h"

// What a run hands back to its caller.
struct CIterationOutcome {
  TVector<CCase> means;    // the k final means, group g at position g
  int32_t passes = 0;      // reported passes: min(endPass + 1, maximum passes)
  int32_t endPass = 0;     // the pass index at which the loop ended
  int32_t outliers = 0;    // cases set aside in the last pass
  TVector<int32_t> counts; // cases added to each group's mean in the last pass
  double threshold = 0.0;  // squared-distance outlier threshold to store with the solution
  bool cancelled = false;  // the host cancelled at a poll of this run
};

// The host's progress window (through the estimation's null-safe progress
// object) and the figures a run reports to it. counter is the caller's
// progress counter: one unit per completed non-converged pass.
struct CIterationProgress {
  CProgress* window = nullptr;
  int32_t numGroups = 0;
  int32_t replication = 0;  // 1-based, for the status line
  int64_t* counter = nullptr;
  double total = 1.0;  // the counter's end value; fraction = counter / total
};

// The figures of one pass that the driver reports and uses.
struct CPassFigures {
  int32_t moved = 0;     // cases whose group changed (every case in the first pass)
  int32_t outliers = 0;  // cases left out of the means
  double sumsq = 0.0;    // sum of the squared smallest distances, in case order (outliers on)
};

// The numeric side of a run: the cases, the centres, the means and counts of
// the last pass. Implementations compute; they never report or poll.
class IPassKernel {
 public:
  virtual ~IPassKernel() = default;
  // One pass from the current centres: every case to its nearest centre
  // (counted as moved in the first pass or when its group changed); with
  // outliersOn, a case whose squared smallest distance exceeds limit adds to
  // no mean. Sets the means (zero for a group without members) and counts.
  virtual CPassFigures Pass(bool first, bool outliersOn, double limit) = 0;
  // Every mean equals its centre, value for value.
  virtual bool MeansEqualCentres() const = 0;
  // Copies the means over the centres.
  virtual void AdoptMeans() = 0;
};

// What the driver hands back; the means and counts stay with the kernel.
struct CDriveFigures {
  int32_t passes = 0;
  int32_t endPass = 0;
  int32_t outliers = 0;
  double threshold = 0.0;
  bool cancelled = false;
};

// Copies the driver's figures (passes, end pass, outliers, threshold, cancel)
// into the run's outcome; the means and counts are the kernel's to fill.
void RecordDriveFigures(const CDriveFigures& figures, CIterationOutcome& outcome);

// The host side of a run as the driver sees it: told of every pass, asked
// at the poll after every pass that did not converge.
class IRunHost {
 public:
  virtual ~IRunHost() = default;
  // Pass pass (0-based) of a run over ncases cases has ended with figures.
  virtual void PassDone(int32_t pass, int32_t ncases, const CPassFigures& figures) = 0;
  // The poll after pass pass, which did not converge; true ends the run as
  // cancelled, with the means of that pass.
  virtual bool Cancelled(int32_t pass) = 0;
};

// The host of a run on a progress window: one status line per pass, the
// window's cancel poll ("\n*Canceled by user" when it answers yes), and one
// counter unit per pass polled without a cancel. progress may be null: no
// host calls, never cancelled.
class CWindowRunHost : public IRunHost {
 public:
  explicit CWindowRunHost(const CIterationProgress* progress) : progress_(progress) {}
  void PassDone(int32_t pass, int32_t ncases, const CPassFigures& figures) override;
  bool Cancelled(int32_t pass) override;

 private:
  const CIterationProgress* progress_;
};

// What a run told its host, kept so that a run computed away from the host
// can be shown to it later, call for call.
class CPassLog : public IRunHost {
 public:
  // stopAtPoll >= 0 ends the run as cancelled at the poll after that pass.
  explicit CPassLog(int32_t stopAtPoll = -1) : stopAtPoll_(stopAtPoll) {}
  void PassDone(int32_t pass, int32_t ncases, const CPassFigures& figures) override;
  bool Cancelled(int32_t pass) override;
  // Tells host what this log recorded, in the same order, as long as host
  // does not cancel. Returns the pass at whose poll host cancelled, or -1.
  int32_t Replay(IRunHost& host) const;

 private:
  struct CEntry {
    int32_t ncases;
    CPassFigures figures;
    bool polled;
  };
  int32_t stopAtPoll_;
  std::vector<CEntry> entries_;
};

// The driver's state between the passes of one run, for callers that run
// the passes of several runs in their own order: while !Done(), run a pass
// with First(), OutliersOn() and Limit() and hand its figures to Passed.
// DrivePasses is this loop.
class CPassSteps {
 public:
  CPassSteps(int32_t ncases, double outlierDistance, int32_t maxPasses, IRunHost* host);
  bool Done() const { return done_ || pass_ >= maxPasses_; }
  bool First() const { return pass_ == 0; }
  bool OutliersOn() const { return outliersOn_; }
  double Limit() const { return D_ * R_; }
  // After the pass: tells the host, ends the run when the means equal the
  // centres, else adopts them and polls the host.
  void Passed(IPassKernel& kernel, const CPassFigures& pass);
  CDriveFigures Figures() const;
  // The host of the passes from here on.
  void SetHost(IRunHost* host) { host_ = host; }

 private:
  int32_t ncases_;
  double D_;
  bool outliersOn_;
  double R_;  // the outlier rule's reference mean square
  int32_t maxPasses_;
  IRunHost* host_;
  int32_t pass_ = 0;
  bool done_ = false;
  CDriveFigures figures_;
};

// The passes of one run over kernel with ncases cases: the outlier rule's
// reference mean square, host told of every pass and polled after every pass
// that did not converge. host may be null (no calls, never cancelled).
CDriveFigures DrivePasses(IPassKernel& kernel, int32_t ncases, double outlierDistance,
                          int32_t maxPasses, IRunHost* host);

// DrivePasses with a CWindowRunHost on progress: everything the host sees
// happens here, on the calling thread.
CDriveFigures DriveIterations(IPassKernel& kernel, int32_t ncases, double outlierDistance,
                              int32_t maxPasses, const CIterationProgress* progress);

// Runs k-means from centres (k = centres.Size() >= 1 points of the cases'
// number of variables) over the rows of cases. Outlier handling is on exactly
// when outlierDistance >= 1.0. centres end holding the last means copied over them. With progress given,
// one status line per pass, a cancel poll after every pass that did not
// converge, and "\n*Canceled by user" when the host cancels. A maxPasses
// below 1 runs no pass: the means are the centres and every count is 0.
CIterationOutcome RunIterations(const CCaseMatrix& cases, TVector<CCase>& centres,
                               double outlierDistance, int32_t maxPasses,
                               const CIterationProgress* progress);
