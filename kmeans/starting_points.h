#pragma once
// Starting centres for one k-means replication: the methods, the rule by which
// a strategy and a replication number pick one, and the labels the report uses
// for each. Every method fills k = centres.Size() points that the caller
// created with one value per variable.
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random_generator.h"
#include "foundation/vector.h"
#include "model/case.h"
#include "model/case_matrix.h"
#include "model/case_membership.h"

enum class EStartMethod { kDistance, kHierarchical, kDensity, kRandom, kUserCase, kUserMeans, kNone };

// The method that strategy (an ENUM_START_STRATEGY value) uses for the 0-based
// replication r: the mixed strategy cycles distance, hierarchical, density;
// the two user strategies use their user start for r = 0 and that cycle from
// r = 1 on. kNone for a value outside the enumeration.
EStartMethod StartMethodFor(int32_t strategy, int32_t r);
// The 16-character label of the replication table, e.g. "Distance        ".
const wchar_t* StartMethodLabel(EStartMethod method);
// The lower-case name of the best-reproducibility line, e.g. "distance start".
const wchar_t* StartMethodName(EStartMethod method);
// The header's start line of a strategy, e.g.
// "\nUsing distance-based starting points.\n\n"; nullptr outside the enumeration.
const wchar_t* StrategyStartLine(int32_t strategy);

// A permutation of 0..n-1 sorted by descending random key, one NextKey draw
// per position in order, by an exchange sort on signed 32-bit keys.
TVector<int32_t> RandomCaseOrder(int32_t n, CMTRandomGenerator& generator);
// The exchange sort of RandomCaseOrder on given keys: the positions 0..n-1
// by descending signed key, in the order that sort leaves among equal keys.
TVector<int32_t> OrderByDescendingKeys(TVector<int32_t> keys);
// How many cases the data-driven methods examine: all up to 50, else
// ncases / 10 kept within 50..250.
int32_t StartSampleSize(int32_t ncases);

// The data-driven methods and the random start. REQUIRES: 1 <= k <= cases.NumCases().
// Distance-based: the first k cases of a random order, then each further
// sampled case that lies farther from every centre than the closest pair of
// centres replaces the nearer centre of that pair.
void DistanceStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                   TVector<CCase>& centres);
// Hierarchical-based: complete-linkage agglomeration of the sample down to k
// clusters; their means in sample order (all-zero centres beyond the sample).
void HierarchicalStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                       TVector<CCase>& centres);
// Density-based: repeatedly the densest sampled case under the similarity
// 1 / (distance + 1), deflating the similarities of the chosen case.
void DensityStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                  TVector<CCase>& centres);
// Random: every value uniform between the variable's smallest and largest
// value over the cases, one draw per value, centre by centre.
void RandomStart(const CCaseMatrix& cases, CMTRandomGenerator& generator,
                 TVector<CCase>& centres);

// The steps that the methods above share with their fast forms on the case
// matrix (matrix_starts.h), so that both compute them the one way.
//
// The first n cases of order (n <= order.Size()) as a matrix of their own.
void SampleRows(const CCaseMatrix& cases, const TVector<int32_t>& order, int32_t n, CCaseMatrix& sample);
// similarity(a, b) = 1 / (distance + 1) between the sample cases order[a]
// and order[b], a, b < n, with a zero diagonal; similarity is resized to n x n.
void SampleSimilarities(const CCaseMatrix& cases, const TVector<int32_t>& order, int32_t n,
                        TMatrix<double>& similarity);
// The density start's next choice among the n sample cases: the first
// unchosen one of greatest density; when every one is chosen, the first of
// greatest density; when no density compares, the first unchosen one (0 when
// there is none).
int32_t DensestCase(const double* density, const bool* chosen, int32_t n);
// The deflation column of the chosen case t with its column maximum v:
// column[a] = similarity(a, t) except column[t] = v, and weight[a] =
// column[a] / v (0 when v is 0).
void DeflationColumn(const TMatrix<double>& similarity, int32_t t, double v, int32_t n, double* column,
                     double* weight);
// Deflates row a's entries right of the diagonal (and their mirrors): each
// similarity(a, b) less weight[b] * column[a], at least 0.
void DeflateRow(TMatrix<double>& similarity, int32_t a, int32_t n, const double* column, const double* weight);
// The smallest and the largest of each of the first nvars values over the
// cases (kHighestScanValue and kLowestScanValue without cases).
void VariableRanges(const CCaseMatrix& cases, int32_t nvars, double* lo, double* hi);
// Raises the user case start's error (E_FAIL) when startCases holds fewer
// entries than the ncases cases.
void CheckUserStartCases(const std::vector<CCaseMembership>& startCases, int32_t ncases);

// User case membership: centre g is the mean of the cases whose start case
// (matched by position) names group g + 1 for k groups; entries outside 1..k
// leave the case out, and a group named by no case starts at the zero vector.
// Raises E_FAIL when there are fewer start cases than cases.
void UserCaseStart(const CCaseMatrix& cases, const std::vector<CCaseMembership>& startCases,
                   TVector<CCase>& centres);
// User group means: centres become a copy of means. Raises "Cannot find user
// defined group means." (E_FAIL) when means is null or does not hold exactly
// centres.Size() points.
void UserMeansStart(const TVector<CCase>* means, TVector<CCase>& centres);

// The user starts a replication may need; either may be null when the
// strategy does not use it.
struct CUserStarts {
  const std::vector<CCaseMembership>* startCases = nullptr;
  const TVector<CCase>* means = nullptr;  // the entry for the k being estimated
};

// Applies method to centres; kNone leaves them unchanged.
void ApplyStartMethod(EStartMethod method, const CCaseMatrix& cases,
                      CMTRandomGenerator& generator, const CUserStarts& user,
                      TVector<CCase>& centres);
