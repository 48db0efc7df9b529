#pragma once
// Bounds that let a k-means pass skip the search of a case whose group
// provably stays the reference's choice.
//
// Each case keeps an upper bound u on the exact (real-number) distance to the
// centre of its group a and a lower bound l on the exact distance to every
// other centre. When the centres move, the triangle inequality gives new
// bounds: u + |move of a|, l - max over g != a of |move of g|; also, every
// other centre g is at least |c_g - c_a| - u away. The reference compares the
// computed distances, square roots of rounded running sums, whose relative
// error against the exact distance is at most eta = (V + 4) 2^-52 for V
// variables, plus an absolute 2^-500 for underflow. A case is certified when
// u (1 + eta) + tau < l (1 - eta) - tau: then the computed distance to a is
// strictly below every other computed distance, so a is the reference's first
// strict minimum. Every bound is widened past its own rounding (relative
// factors 2^-48 and 2^-50, doubled absolute terms), so that each value is a
// true bound of the exact distances; infinities pass through, and a bound
// that is not a number never certifies.
//
// The bounds are computed and compared in doubles and kept between passes as
// floats, half the memory and half the bytes a pass reads. A float kept for
// an upper bound y >= 0 is the conversion of y (1 + 2^-23) + 2^-149: in the
// normal range the conversion moves a value by at most a relative 2^-24, and
// (1 + 2^-23)(1 - 2^-53)^2 (1 - 2^-24) > 1 (the product and the sum rounded
// in doubles first); below it by at most 2^-150, which the added 2^-149
// covers; above the largest float it gives infinity. So the kept float is
// not below y, within four floats of it. A lower bound y is kept as the
// conversion of y (1 - 2^-23) - 2^-149, taken as 0 at or below 0 (an exact
// distance is never negative, and a lower bound at or below 0 certified
// nothing before either, since u > 0) and as the largest float above it; by
// the same steps the kept float is not above y. Read back, a kept float is
// exact in doubles, so every kept value is still a true bound, and all that
// is said above holds for what is read. Not-a-number stays not-a-number.
#include <cstdint>

#include "model/euclidean_distance.h"

class CPassBounds {
 public:
  explicit CPassBounds(int32_t nvars)
      : eta_((static_cast<double>(nvars) + 4.0) * 0x1p-52) {}

  // An upper bound of the exact distance whose computed value is d.
  double UpperFrom(double d) const { return d * UpperFromFactor() + kTwoTau; }
  // A lower bound of the exact distance whose computed value is d.
  double LowerFrom(double d) const { return d * LowerFromFactor() - kTwoTau; }
  double UpperFromFactor() const { return 1.0 + 2.0 * eta_ + 0x1p-48; }
  double LowerFromFactor() const { return 1.0 - eta_ - 0x1p-48; }
  // True when every computed distance to another centre is certainly above
  // the computed distance to the own centre, for exact-distance bounds u, l.
  bool Certifies(double u, double l) const {
    return u * UpperFactor() + kTwoTau < l * LowerFactor() - kTwoTau;
  }
  // Certifies(u, l) is u * UpperFactor() + Term() < l * LowerFactor() - Term().
  double UpperFactor() const { return 1.0 + eta_ + 0x1p-48; }
  double LowerFactor() const { return 1.0 - eta_ - 0x1p-48; }
  static double Term() { return kTwoTau; }
  // y rounded up past the rounding of the sum that gave it (y >= 0). The
  // bounds kernel (MoveBounds) repeats Up and Down with these factors.
  static double Up(double y) { return y * (1.0 + 0x1p-50); }
  // y rounded down past the rounding of the difference that gave it.
  static double Down(double y) { return y * (y > 0.0 ? 1.0 - 0x1p-50 : 1.0 + 0x1p-50); }
  // An upper bound y >= 0 as kept (see above). The bounds kernel repeats
  // the same steps, lane by lane.
  static float KeptUpper(double y) { return static_cast<float>(y * (1.0 + 0x1p-23) + 0x1p-149); }
  // A lower bound y as kept (see above).
  static float KeptLower(double y) {
    const double below = y * (1.0 - 0x1p-23) - 0x1p-149;
    // Each a compare that keeps a not-a-number as it is (a minimum and a
    // maximum instruction).
    const double capped = kLargestFloat < below ? kLargestFloat : below;
    return static_cast<float>(0.0 > capped ? 0.0 : capped);
  }
  static constexpr double kLargestFloat = 0x1.fffffep127;

 private:
  static constexpr double kTwoTau = 0x1p-499;  // twice the underflow term 2^-500
  double eta_;
};

// How far each of k centres moved, from the values at from to those at to
// (centre g's nvars values at g * nvars in both): move[g] an upper bound of
// centre g's move, moveOther[g] the largest such bound of every other centre.
// A not-a-number move (never from finite cases) spoils every bound.
inline void MeasureCentreMoves(const CPassBounds& bounds, const double* from, const double* to,
                               int32_t k, int32_t nvars, double* move, double* moveOther) {
  double largest = 0.0, secondLargest = 0.0;
  int32_t largestAt = -1;
  for (int32_t g = 0; g < k; ++g) {
    const int64_t at = static_cast<int64_t>(g) * nvars;
    const double moved = bounds.UpperFrom(EuclideanDistance(from + at, to + at, nvars));
    move[g] = moved;
    if (!(moved <= largest)) {
      secondLargest = largest;
      largest = moved;
      largestAt = g;
    } else if (!(moved <= secondLargest)) {
      secondLargest = moved;
    }
  }
  for (int32_t g = 0; g < k; ++g) moveOther[g] = g == largestAt ? secondLargest : largest;
}
