#pragma once
// The fast k-means run over the flat case matrix: the same driver as the
// reference (status lines, polls, counter), with a pass that assigns the
// cases through the vectorised kernel, split over the thread pool by cases,
// and sums the means split by groups, each group's sums in case order. From
// the second pass on, per-case distance bounds (pass_bounds.h) skip the
// search wherever they prove that the case keeps its group. Every thread
// count and every kernel gives the reference's bits.
#include <cstdint>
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
