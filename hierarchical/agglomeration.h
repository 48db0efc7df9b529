#pragma once
// Agglomerative clustering: every case starts as a cluster of its own and the
// two closest clusters are merged until the wanted number remains. A merged
// cluster keeps the lower position, so each cluster sits at the position of
// its earliest case, and group numbers follow the order of each group's
// earliest case. This is the reference: the full N x N matrix, scanned for
// the closest pair at every merge, one run per number of groups. The
// production path (agglomeration_cuts.h) gives the same bits from a single
// run; the building blocks here (distance matrix, closest pair) also serve
// the lite runner's reference pass.
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "hierarchical/merge_sequence.h"
#include "model/case.h"
#include "model/case_matrix.h"

// Fills distances (resized to N x N) with the Euclidean distance of every pair
// of cases, both triangles, diagonal 0. An allocation failure raises the
// matrix's allocation error. REQUIRES: every case has the same number of values.
void FillDistanceMatrix(const CCaseMatrix& cases, TMatrix<double>& distances);

// Finds the closest pair of active clusters (sizes[i] > 0): scans k ascending
// and l > k ascending, and takes an entry only when it is strictly below the
// best so far (which starts at the largest finite double), so of equal
// distances the first in scan order wins. With divideBySizes the value
// compared is entry (k, l) / (sizes[k] * sizes[l]). Sets first < second and
// returns true, or returns false when no active pair has a value below the
// largest finite double (fewer than two clusters, or only non-finite values).
bool FindClosestPair(const TMatrix<double>& distances, const TVector<int32_t>& sizes,
                     bool divideBySizes, int32_t& first, int32_t& second);

// Agglomerates cases into numGroups clusters under linkage (orvane::LM_SINGLE,
// orvane::LM_AVERAGE, orvane::LM_COMPLETE, orvane::LM_WARD) and answers the group means, group i
// (case number i + 1) at index i, in the order of each group's earliest case.
// Single and complete linkage keep the smallest or largest member distance
// between clusters; average linkage keeps the distance between the cluster
// means, each mean being updated as the size-weighted mean of the merged pair;
// Ward's linkage keeps the means the same way and measures CWardLinkage.
// Raises E_FAIL for numGroups outside 1..N, for an unknown linkage, and when
// no finite distance is left between the clusters to merge.
TVector<CCase> AgglomerateCases(const CCaseMatrix& cases, int32_t numGroups, int32_t linkage);

// As AgglomerateCases, except that where no finite distance is left between
// the clusters the merging stops and the means of the first numGroups
// clusters left, in position order, are answered. The k-means hierarchical
// start agglomerates its sample of cases this way.
TVector<CCase> AgglomerateCasesUntilStuck(const CCaseMatrix& cases, int32_t numGroups,
                                          int32_t linkage);

// The N - 1 merges of AgglomerateCases continued down to one cluster, in
// order: the first N - g of them form the clusters of the g-group run. Empty
// for fewer than two cases. Raises as AgglomerateCases (unknown linkage, no
// finite distance left).
std::vector<CMergeStep> AgglomerationMergeSequence(const CCaseMatrix& cases, int32_t linkage);

// Sets merges to those of AgglomerateCases(cases, lowest, linkage) by
// position, in order; none when lowest >= N. REQUIRES: lowest >= 1. Raises as
// AgglomerateCases, with merges holding the merges made before the failure.
void AgglomerationPositionMerges(const CCaseMatrix& cases, int32_t lowest, int32_t linkage,
                                 std::vector<CPositionMerge>& merges);
