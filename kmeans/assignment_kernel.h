#pragma once
// The numeric heart of a k-means pass: every case's nearest centre and its
// distance, over a flat row-major matrix of cases. Pure computation: no
// progress, no polls, no allocation.
//
// The rule is the reference's exactly: the distance to centre g is the square
// root of the sum of squared differences accumulated in variable order
// (SquaredDistanceSum); the nearest group is the first g whose distance is
// strictly smaller than every earlier one's (a not-a-number distance is never
// chosen, and a not-a-number distance to centre 0 keeps group 0). The kernels
// vectorise across centres, each lane one centre's sum in variable order, and
// compare the sums; equal square roots of different sums are then resolved
// the reference's way, so every kernel gives the same bits.
#include <cstdint>
#include <vector>

#include "foundation/vector.h"
#include "model/case.h"

// The centres in the kernels' layout: value v of centre g at v * Padded() + g,
// the centres padded with zeros to a multiple of 8.
class CKernelCentres {
 public:
  // REQUIRES: every centre holds nvars values.
  void Set(const TVector<CCase>& centres, int32_t nvars);
  int32_t K() const { return k_; }
  int32_t Padded() const { return padded_; }
  int32_t NumVariables() const { return nvars_; }
  const double* Data() const { return values_.data(); }

 private:
  std::vector<double> values_;
  int32_t k_ = 0;
  int32_t padded_ = 0;
  int32_t nvars_ = 0;
};

// Which kernel AssignNearest uses. kAuto picks the widest that the processor
// and the system support: AVX-512, AVX2, else SSE2. The others force one,
// falling back to the next narrower where it is not supported.
enum class EAssignmentKernel { kAuto, kSse2, kAvx2, kAvx512 };
// Process-wide choice, for tests and benchmarks. REQUIRES: no pass running.
void SetAssignmentKernel(EAssignmentKernel kernel);
// The kernel that kAuto or the forced choice resolves to on this machine.
EAssignmentKernel ActiveAssignmentKernel();

// For the cases begin..end-1 of data (row i at data + i * nvars): nearest[i]
// the nearest centre's index and distance[i] its distance, both indexed by
// case. REQUIRES: centres.K() >= 1 and centres.NumVariables() == nvars.
void AssignNearest(const double* data, int32_t nvars, int32_t begin, int32_t end,
                   const CKernelCentres& centres, int32_t* nearest, double* distance);
