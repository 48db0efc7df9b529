#pragma once
// The fast k-means run over the flat case matrix: the same driver as the
// reference (status lines, polls, counter), with a pass that assigns the
// cases through the vectorised kernel, split over the thread pool by cases,
// and sums the means split by groups, each group's sums in case order. From
// the second pass on, per-case distance bounds (pass_bounds.h) skip the
// search wherever they prove that the case keeps its group. Every thread
// count and every kernel gives the reference's bits.
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/thread_pool.h"
#include "foundation/vector.h"
#include "kmeans/assignment_kernel.h"
#include "kmeans/iteration.h"
#include "kmeans/packed_memberships.h"
#include "model/case.h"
#include "model/case_matrix.h"

// Per-case scratch of the fast runs, kept from run to run so that no pass
// allocates: each case's group and distance bounds, and the nearest centre
// and distance of every case (several threads) or of one block of cases (one
// thread).
struct CMatrixScratch {
  std::vector<int32_t> nearest;
  std::vector<double> distance;
  std::vector<int32_t> group;
  // Bounds on the exact distances of each case, kept as floats: upper to the
  // centre of its group, lower to every other centre (pass_bounds.h).
  std::vector<float> upper;
  std::vector<float> lower;
  // The case order's keys of a start completed on this scratch's thread.
  TVector<int32_t> startKeys;
  // Per part of the mean sums: that part's sums and counts for every group.
  std::vector<std::vector<double>> partSums;
  std::vector<std::vector<int32_t>> partCounts;
  CKernelCentres kernelCentres;
  // Sizes the arrays for ncases cases; nearest and distance for every case
  // when perCase, else for one block.
  void Prepare(int32_t ncases, bool perCase);
};

// As RunIterations, over data. pool may be null (calling thread only).
CIterationOutcome RunIterationsOnMatrix(const CCaseMatrix& data, TVector<CCase>& centres,
                                       double outlierDistance, int32_t maxPasses,
                                       const CIterationProgress* progress, CMatrixScratch& scratch,
                                       CThreadPool* pool);

// The same run with host told of every pass and polled after it (null: no
// calls, never cancelled) instead of a progress window.
CIterationOutcome RunHostedIterationsOnMatrix(const CCaseMatrix& data, TVector<CCase>& centres,
                                             double outlierDistance, int32_t maxPasses,
                                             IRunHost* host, CMatrixScratch& scratch,
                                             CThreadPool* pool);

// As CReplication::Memberships over data: each case's nearest mean, or -1 when
// threshold > d * d fails. out holds data.NumCases() entries.
void MembershipsOnMatrix(const CCaseMatrix& data, const TVector<CCase>& means, double threshold,
                         CMatrixScratch& scratch, CThreadPool* pool, int32_t* out);

// The memberships of the run that just ended on scratch (groups 0..k-1),
// into out, when its last pass already gives them: the run converged (so its
// means are the centres that pass assigned the cases to), threshold is the
// one of a run without the outlier rule (the largest double), and every
// case's kept upper bound is a finite float (so no squared distance reaches
// the threshold). False, out untouched, otherwise.
bool MembershipsFromLastPass(const CMatrixScratch& scratch, int32_t k, double threshold,
                             CPackedMemberships& out);

// The same memberships, packed into out. pool may be null (calling thread only).
void MembershipsOnMatrix(const CCaseMatrix& data, const TVector<CCase>& means, double threshold,
                         CMatrixScratch& scratch, CThreadPool* pool, CPackedMemberships& out);

// Runs 0, 1, 2, ... over data in lock step on the calling thread: up to
// scratches.size() runs at once advance pass by pass and, within a pass,
// block of cases by block, so that a block of rows brought into cache serves
// every run before the next block is read. Each run is
// RunHostedIterationsOnMatrix's on one thread bit for bit, and the hosts see
// what they would see with the runs one after the other: run r's host (host(r),
// null for none) is told of its passes and polled, live while it is the
// first run not done, else from a log once the runs before it are done; told(r,
// outcome) follows its last host call, in run order. A cancel ends that run
// with its means at the poll (run again from its start when the poll was
// replayed from the log), drops every later run and returns the run's index
// (-1: no cancel).
// start(r, centres) puts run r's start into centres (shaped as k points of
// the cases' variables) and answers false when there is no run r; ended(r,
// outcome, scratch) is told of each run that was not cancelled as it ends,
// out of run order, with the scratch of its last pass (for
// MembershipsFromLastPass); a run's end frees its scratch for the next run.
// A start that raises starts no further run: the runs before it end and are
// told first, then the failure is raised again (unless one of them cancels).
int32_t RunInLockStep(
    const CCaseMatrix& data, int32_t k, double outlierDistance, int32_t maxPasses,
    std::vector<CMatrixScratch>& scratches, const std::function<bool(int32_t, TVector<CCase>&)>& start,
    const std::function<IRunHost*(int32_t)>& host,
    const std::function<void(int32_t, const CIterationOutcome&, const CMatrixScratch&)>& ended,
    const std::function<void(int32_t, const CIterationOutcome&)>& told);
