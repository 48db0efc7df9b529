#pragma once
// The numeric heart of a k-means pass over a flat row-major matrix of cases:
// every case's nearest centre and its distance, and the group sums of the new
// means. Pure computation: no progress, no polls, no allocation.
//
// The rule is the reference's exactly: the distance to centre g is the square
// root of the sum of squared differences accumulated in variable order
// (SquaredDistanceSum); the nearest group is the first g whose distance is
// strictly smaller than every earlier one's (a not-a-number distance is never
// chosen, and a not-a-number distance to centre 0 keeps group 0). The search
// compares the sums of several cases at once (one case per lane, or with 3 to
// 8 centres on AVX-512 one centre per lane, turned into cases per lane before
// the comparisons); where an earlier centre's sum is so close to the minimum
// that their square roots may round equal, the case is settled by the
// reference's own comparison, so every kernel gives the same bits.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"

// The centres in the kernels' layout: value v of centre g at g * nvars + v.
class CKernelCentres {
 public:
  // REQUIRES: every centre holds nvars values.
  void Set(const TVector<CCase>& centres, int32_t nvars);
  int32_t K() const { return k_; }
  int32_t NumVariables() const { return nvars_; }
  const double* Data() const { return values_.data(); }

 private:
  std::vector<double> values_;
  int32_t k_ = 0;
  int32_t nvars_ = 0;
};

// Which kernel the searches use. kAuto picks the widest that the processor
// and the system support: AVX-512, AVX2, else SSE2. The others force one,
// falling back to the next narrower where it is not supported.
enum class EAssignmentKernel { kAuto, kSse2, kAvx2, kAvx512 };
// Process-wide choice, for tests and benchmarks. REQUIRES: no pass running.
void SetAssignmentKernel(EAssignmentKernel kernel);
// The kernel that kAuto or the forced choice resolves to on this machine.
EAssignmentKernel ActiveAssignmentKernel();

// The nearest centre of count cases: case j is row cases[j] of data (row i
// at data + i * nvars), or row first + j when cases is null; centre g's
// values at centres + g * nvars. Writes, indexed by j, the reference's choice
// (nearest), its distance, and the smallest distance to any other centre
// (other; infinity when k == 1; other may be null). blocked is null or the
// same rows in blocks of 8 cases (CCaseMatrix::Blocked of data), which a
// kernel may read in place of the rows; the results are the same bits.
// REQUIRES: k >= 1, count >= 0, the rows and centres hold nvars values.
void SearchNearest(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                   int32_t count, const double* centres, int32_t k, int32_t* nearest,
                   double* distance, double* other, const double* blocked = nullptr);

// Moves the distance bounds of count cases by the centres' moves (the
// bounds and rules of kmeans/pass_bounds.h): case j in group group[j] with
// bounds upper[j], lower[j], kept as floats; per centre g the bounds move[g]
// of its move, moveOther[g] of every other centre's move, separation[g] of
// its distance to the nearest other centre. Stores the moved bounds as kept
// (CPassBounds::KeptUpper, KeptLower) and lists in doubtful the j whose
// moved bounds CPassBounds::Certifies no longer passes (factors: its upper
// and lower factors and absolute term); returns how many.
// REQUIRES: 0 <= group[j] < k.
int32_t MoveBounds(int32_t count, const int32_t* group, float* upper, float* lower,
                   const double* move, const double* moveOther, const double* separation,
                   int32_t k, const double* factors, int32_t* doubtful);

// The bounds of count cases from their computed distances, kept as floats:
// upper[j] = CPassBounds::KeptUpper(bounds.UpperFrom(distance[j])) and
// lower[j] = CPassBounds::KeptLower(bounds.LowerFrom(other[j])), for factors
// {bounds.UpperFromFactor(), bounds.LowerFromFactor(), CPassBounds::Term()}.
void KeepBounds(int32_t count, const double* distance, const double* other, const double* factors,
                float* upper, float* lower);

// The distance of count cases to one centre each, by the same rule: case j
// is row cases[j] of data, its centre the one at centres + own[j] * nvars.
void OwnDistances(const double* data, int32_t nvars, const int32_t* cases, int32_t count,
                  const int32_t* own, const double* centres, double* distance);

// For the cases begin..end-1 of data: nearest[i] the nearest centre's index
// and distance[i] its distance, both indexed by case.
// REQUIRES: centres.K() >= 1 and centres.NumVariables() == nvars.
void AssignNearest(const double* data, int32_t nvars, int32_t begin, int32_t end,
                   const CKernelCentres& centres, int32_t* nearest, double* distance);

// Adds count rows of data in their order, row cases[j] (or first + j when
// cases is null) to the sums of group target[j] (its nvars sums at sums +
// target[j] * stride), and counts each in counts[target[j]]; every sum is
// the one that adding the values one by one gives. A row whose target is
// negative is left out.
void AddRowsToGroups(const double* data, int32_t nvars, const int32_t* cases, int32_t first,
                     int32_t count, const int32_t* target, double* sums, int32_t stride, int32_t* counts);
