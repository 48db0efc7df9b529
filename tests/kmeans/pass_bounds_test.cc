// The distance bounds' rounding claims, checked against distances computed
// in quadruple precision (113-bit significands: the squares and sums of these
// doubles come out within a relative 2^-100 or so, far inside the bounds'
// slack of about V 2^-52).
#include "kmeans/pass_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/euclidean_distance.h"

namespace {

typedef __float128 Quad;

Quad ExactSquare(const std::vector<double>& x, const std::vector<double>& c) {
  Quad sum = 0;
  for (size_t v = 0; v < x.size(); ++v) {
    const Quad d = static_cast<Quad>(x[v]) - static_cast<Quad>(c[v]);
    sum += d * d;
  }
  return sum;
}

// Rows whose computed sums round as badly as they can: many variables,
// values a few units in the last place apart, huge and tiny magnitudes
// (whose squares underflow), exact zeros.
TEST(PassBounds, UpperAndLowerBoundTheExactDistance) {
  std::mt19937_64 random(11);
  int32_t checked = 0;
  for (int32_t nvars : {1, 2, 3, 10, 100, 1000})
    for (double scale : {1.0, 3e150, 1e-160, 1e-170, 1e-200, 0x1p-537})
      for (int32_t trial = 0; trial < 40; ++trial) {
        std::vector<double> x(static_cast<size_t>(nvars)), c(static_cast<size_t>(nvars));
        for (int32_t v = 0; v < nvars; ++v) {
          const double base = 1.0 + static_cast<double>(random() % 1000) * 0x1p-52;
          x[v] = base * scale;
          c[v] = trial % 4 == 0 ? x[v]
                 : trial % 4 == 1
                     ? std::nextafter(x[v], 0.0)
                     : (base + static_cast<double>(random() % 7) * 0x1p-30 - 0x1p-29) * scale *
                           (trial % 4 == 3 ? 1.7 : 1.0);
        }
        const double d = EuclideanDistance(x.data(), c.data(), nvars);
        const CPassBounds bounds(nvars);
        const Quad exact = ExactSquare(x, c);
        const Quad upper = bounds.UpperFrom(d), lower = bounds.LowerFrom(d);
        EXPECT_GE(upper * upper, exact) << "variables " << nvars << ", scale " << scale;
        if (lower > 0) {
          EXPECT_LE(lower * lower, exact) << "variables " << nvars << ", scale " << scale;
        }
        ++checked;
      }
  EXPECT_EQ(checked, 6 * 6 * 40);
}

// Certifies(u, l) promises u (1 + eta) + tau < l (1 - eta) - tau exactly;
// near the boundary and at both ends of the range, and never for l <= u.
TEST(PassBounds, CertifiesOnlyWithTheMarginsToSpare) {
  for (int32_t nvars : {1, 10, 1000}) {
    const CPassBounds bounds(nvars);
    const Quad eta = (static_cast<Quad>(nvars) + 4) / static_cast<Quad>(4503599627370496.0);  // 2^52
    const Quad tau = static_cast<Quad>(0x1p-500);
    for (double u : {0.0, 0x1p-1074, 0x1p-500, 1e-300, 1e-10, 1.0, 3.5, 1e300}) {
      EXPECT_FALSE(bounds.Certifies(u, u));
      EXPECT_FALSE(bounds.Certifies(u, std::nextafter(u, 2.0 * u + 1.0)));
      for (double relative = 0x1p-52; relative < 1e-3; relative *= 1.5) {
        const double l = u * (1.0 + relative) + 0x1p-498;
        if (!bounds.Certifies(u, l)) continue;
        EXPECT_LT(static_cast<Quad>(u) * (1 + eta) + tau, static_cast<Quad>(l) * (1 - eta) - tau)
            << "u " << u << ", l " << l << ", variables " << nvars;
      }
      // Far apart, it certifies.
      if (u < 1e300) {
        EXPECT_TRUE(bounds.Certifies(u, u * 2.0 + 1e-100));
      }
    }
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(bounds.Certifies(1.0, infinity));  // one centre: no other
    EXPECT_FALSE(bounds.Certifies(infinity, infinity));
    EXPECT_FALSE(bounds.Certifies(nan, 1.0));
    EXPECT_FALSE(bounds.Certifies(1.0, nan));
  }
}

// Up and Down bound the exact sum and difference that were rounded.
TEST(PassBounds, UpAndDownPassTheRoundingOfASumAndADifference) {
  std::mt19937_64 random(5);
  for (int32_t trial = 0; trial < 20000; ++trial) {
    const double a = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 120));
    const double b = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 120));
    EXPECT_GE(static_cast<Quad>(CPassBounds::Up(a + b)), static_cast<Quad>(a) + b);
    EXPECT_LE(static_cast<Quad>(CPassBounds::Down(a - b)), static_cast<Quad>(a) - b);
  }
  EXPECT_EQ(CPassBounds::Down(std::numeric_limits<double>::infinity()),
            std::numeric_limits<double>::infinity());
}

// The kept bounds: KeptUpper a float not below y, KeptLower one not above y
// and not below 0, each within four floats of y (checked by stepping back),
// at floats, one double unit either side of them, halfway between two, at
// the ends of the floats' range and past them, and at infinities and
// not-a-numbers.
TEST(PassBounds, KeptBoundsAreFloatsOutwardsNearby) {
  const float largest = std::numeric_limits<float>::max();
  const float tiniest = std::numeric_limits<float>::denorm_min();
  const float floatInfinity = std::numeric_limits<float>::infinity();
  const double infinity = std::numeric_limits<double>::infinity();
  auto steps = [](float f, float towards, int n) {
    for (int i = 0; i < n; ++i) f = std::nextafter(f, towards);
    return f;
  };
  std::vector<double> ys{0.0, 1e-320, 0x1p-1074, 0x1p-150, 0x1p-149, 0x1p-148, 1e-40, 0x1p-126,
                         1.0, 3.0, 0x1.000001p0, 1e30, static_cast<double>(largest), 1e39, 1e300};
  std::mt19937_64 random(3);
  for (int32_t trial = 0; trial < 2000; ++trial)
    ys.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 300)));
  const size_t plain = ys.size();
  for (size_t i = 0; i < plain; ++i) {
    const double f = static_cast<float>(ys[i]);
    ys.push_back(std::nextafter(f, 0.0));
    ys.push_back(std::nextafter(f, infinity));
    // Halfway to the next float up: the conversion rounds either way.
    const double next = std::nextafter(static_cast<float>(f), floatInfinity);
    if (next < infinity) ys.push_back(f + (next - f) / 2.0);
  }
  for (double y : ys) {
    const float up = CPassBounds::KeptUpper(y);
    EXPECT_GE(static_cast<double>(up), y) << y;
    EXPECT_LT(static_cast<double>(steps(up, -floatInfinity, 4)), y) << y;
    const float down = CPassBounds::KeptLower(y);
    EXPECT_LE(static_cast<double>(down), y) << y;
    EXPECT_GE(down, 0.0f) << y;
    if (y < static_cast<double>(largest) && y > 0.0) {
      EXPECT_GT(static_cast<double>(steps(down, floatInfinity, 4)), y) << y;
    }
    EXPECT_EQ(CPassBounds::KeptLower(-y), 0.0f) << y;
  }
  EXPECT_EQ(CPassBounds::KeptUpper(1e39), floatInfinity);
  EXPECT_EQ(CPassBounds::KeptUpper(infinity), floatInfinity);
  EXPECT_EQ(CPassBounds::KeptLower(1e39), largest);
  EXPECT_EQ(CPassBounds::KeptLower(infinity), largest);
  EXPECT_EQ(CPassBounds::KeptUpper(1e-300), tiniest);
  EXPECT_EQ(CPassBounds::KeptUpper(0.0), tiniest);
  EXPECT_EQ(CPassBounds::KeptLower(1e-300), 0.0f);
  EXPECT_TRUE(std::isnan(CPassBounds::KeptUpper(std::nan(""))));
  EXPECT_TRUE(std::isnan(CPassBounds::KeptLower(std::nan(""))));
}

}  // namespace
