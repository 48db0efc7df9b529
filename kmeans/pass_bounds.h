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
// factors 2^-48 and 2^-50, doubled absolute terms), so that each stored value
// is a true bound of the exact distances; infinities pass through, and a
// bound that is not a number never certifies.
#include <cstdint>

class CPassBounds {
 public:
  explicit CPassBounds(int32_t nvars)
      : eta_((static_cast<double>(nvars) + 4.0) * 0x1p-52) {}

  // An upper bound of the exact distance whose computed value is d.
  double UpperFrom(double d) const { return d * (1.0 + 2.0 * eta_ + 0x1p-48) + kTwoTau; }
  // A lower bound of the exact distance whose computed value is d.
  double LowerFrom(double d) const { return d * (1.0 - eta_ - 0x1p-48) - kTwoTau; }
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

 private:
  static constexpr double kTwoTau = 0x1p-499;  // twice the underflow term 2^-500
  double eta_;
};
