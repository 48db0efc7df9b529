#pragma once
// The starting methods on the flat case matrix: the same centres and the same
// generator draws as the methods of starting_points.h, which stay the
// reference, without their repeated work. The random order is selected
// rather than sorted, the distance start keeps the distances between its
// centres, the hierarchical start keeps each row's nearest neighbour, and the
// density start folds the column sums into its deflation sweep.
#include <cstdint>

#include "foundation/random_generator.h"
#include "foundation/vector.h"
#include "kmeans/starting_points.h"
#include "model/case_matrix.h"

// As ApplyStartMethod, over the cases of data: DrawStartOnMatrix, then
// CompleteStartOnMatrix. REQUIRES: 1 <= k <= the number of cases for the
// data-driven methods; every centre holds the matrix's number of variables.
void ApplyStartMethodOnMatrix(EStartMethod method, const CCaseMatrix& data,
                              CMTRandomGenerator& generator, const CUserStarts& user,
                              TVector<CCase>& centres);

// The three data-driven methods of starting_points.h on a case order drawn
// already: order holds the leading positions of the random order over the
// matrix's rows (at least sampleSize, and at least k for
// the distance-based start), sampleSize is StartSampleSize of the number of
// cases the order was drawn over, so the matrix may hold a sample only.
void DistanceStartOnMatrixInOrder(const CCaseMatrix& data, const TVector<int32_t>& order,
                                  int32_t sampleSize, TVector<CCase>& centres);
void HierarchicalStartOnMatrixInOrder(const CCaseMatrix& data, const TVector<int32_t>& order,
                                      int32_t sampleSize, TVector<CCase>& centres);
void DensityStartOnMatrixInOrder(const CCaseMatrix& data, const TVector<int32_t>& order,
                                 int32_t sampleSize, TVector<CCase>& centres);

// A start split in two: what it draws from the generator, and the rest,
// which draws nothing and may run on any thread later. Drawing the starts of
// several replications in order and completing them in any order gives each
// the centres that drawing and completing it at once gives.
struct CDrawnStart {
  EStartMethod method = EStartMethod::kNone;  // the method still to complete; kNone: done
  TVector<int32_t> keys;         // the case order's keys (distance, hierarchical, density)
  bool keysDeferred = false;     // keys still to draw, from keyDraws
  CMTRandomGenerator keyDraws;   // the generator as it stood before the keys
  std::vector<double> fractions; // the random start's fractions, centre by centre
  const std::vector<CCaseMembership>* startCases = nullptr;  // the user case start's
};

// The calling thread's share of ApplyStartMethodOnMatrix: the generator draws
// in the same order, the checks that can fail with the same errors, and the
// user means start in full (centres become the means). drawn receives what
// CompleteStartOnMatrix needs; centres are left as they are for a method
// still to complete. With deferKeys the case order's keys are not computed:
// the generator is copied into drawn and moved past them (SkipKeys), and the
// completion draws them from the copy, the same keys.
void DrawStartOnMatrix(EStartMethod method, const CCaseMatrix& data,
                       CMTRandomGenerator& generator, const CUserStarts& user,
                       TVector<CCase>& centres, CDrawnStart& drawn, bool deferKeys = false);
// The rest of the drawn start: centres (shaped as they were when drawn)
// become the start's centres. Draws nothing from the engine's generator
// (deferred keys come from drawn's copy, into drawn.keys); nothing to do for
// kNone.
void CompleteStartOnMatrix(const CCaseMatrix& data, CDrawnStart& drawn,
                           TVector<CCase>& centres);
