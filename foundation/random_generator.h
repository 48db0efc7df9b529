#pragma once
// CMTRandomGenerator: MT19937 with the published one-word seeding, the engines'
// only source of randomness. Each engine object owns one; draws happen in a
// fixed order so that a non-zero seed reproduces a run exactly.
#include <cstdint>

#include "foundation/clock.h"

class CMTRandomGenerator {
 public:
  CMTRandomGenerator() = default;
  virtual ~CMTRandomGenerator() = default;

  void Seed(uint32_t seed);
  // The next tempered output modulo bound. A generator never seeded seeds
  // itself with 5489 first. REQUIRES: bound > 0.
  uint32_t NextBelow(uint32_t bound);
  // NextBelow(4294967295) / 4294967295.0: in [0, 1), never 1.
  double NextFraction();

  // A random key: NextBelow(4294967295) read as signed 32 bits.
  int32_t NextKey() { return static_cast<int32_t>(NextBelow(0xFFFFFFFFu)); }
  // keys[0..n-1] = n NextKey draws in order, a block of the state at a time.
  void NextKeys(int32_t* keys, int32_t n);
  // The state n NextKey draws (n >= 0) leave, without computing the draws:
  // a copy taken before can make them later with NextKeys.
  void SkipKeys(int32_t n);
  // min + f * (max - min) for a fraction f.
  double NextUniform(double min, double max) { return min + NextFraction() * (max - min); }
  // The tie-break jitter added to replication scores: a fraction times 0.001.
  double NextJitter() { return NextFraction() * 0.001; }

 private:
  void Regenerate();

  static constexpr int kN = 624;
  static constexpr int kM = 397;
  uint32_t state_[kN] = {};
  int32_t index_ = kN + 1;  // kN + 1: never seeded
};

// The seed an estimation or run actually uses: seed itself, or for 0 the
// clock's seconds (low 32 bits, signed) modulo 10000, plus 1.
int32_t EffectiveSeed(int32_t seed, const IClock& clock = SystemClock());
