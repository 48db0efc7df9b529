#include "foundation/random_generator.h"

void CMTRandomGenerator::Seed(uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kN; ++i)
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  index_ = kN;
}

namespace {

// The twist's term for y: 0 when y is even, 0x9908b0df when it is odd,
// chosen by a mask rather than looked up, so that the loops below vectorise.
inline uint32_t Twist(uint32_t y) { return (0u - (y & 1u)) & 0x9908b0dfu; }

}  // namespace

void CMTRandomGenerator::Regenerate() {
  const uint32_t upper = 0x80000000u, lower = 0x7fffffffu;
  int i = 0;
  // Each word reads the next one (not yet replaced) and one kM ahead, or,
  // in the second loop, kN - kM behind (replaced already): no lane of a
  // vector reads another lane's result, so these loops may run lanes at once.
  for (; i < kN - kM; ++i) {
    uint32_t y = (state_[i] & upper) | (state_[i + 1] & lower);
    state_[i] = state_[i + kM] ^ (y >> 1) ^ Twist(y);
  }
  for (; i < kN - 1; ++i) {
    uint32_t y = (state_[i] & upper) | (state_[i + 1] & lower);
    state_[i] = state_[i + (kM - kN)] ^ (y >> 1) ^ Twist(y);
  }
  uint32_t y = (state_[kN - 1] & upper) | (state_[0] & lower);
  state_[kN - 1] = state_[kM - 1] ^ (y >> 1) ^ Twist(y);
  index_ = 0;
}

uint32_t CMTRandomGenerator::NextBelow(uint32_t bound) {
  if (index_ == kN + 1) Seed(5489u);
  if (index_ >= kN) Regenerate();
  uint32_t y = state_[index_++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y % bound;
}

void CMTRandomGenerator::NextKeys(int32_t* keys, int32_t n) {
  int32_t done = 0;
  while (done < n) {
    if (index_ == kN + 1) Seed(5489u);
    if (index_ >= kN) Regenerate();
    const int32_t take = (kN - index_) < (n - done) ? (kN - index_) : (n - done);
    const uint32_t* state = state_ + index_;
    int32_t* out = keys + done;
    for (int32_t i = 0; i < take; ++i) {
      uint32_t y = state[i];
      y ^= (y >> 11);
      y ^= (y << 7) & 0x9d2c5680u;
      y ^= (y << 15) & 0xefc60000u;
      y ^= (y >> 18);
      // y % 4294967295: only 4294967295 itself wraps, to 0.
      out[i] = static_cast<int32_t>(y == 0xFFFFFFFFu ? 0u : y);
    }
    index_ += take;
    done += take;
  }
}

void CMTRandomGenerator::SkipKeys(int32_t n) {
  int32_t done = 0;
  while (done < n) {
    if (index_ == kN + 1) Seed(5489u);
    if (index_ >= kN) Regenerate();
    const int32_t take = (kN - index_) < (n - done) ? (kN - index_) : (n - done);
    index_ += take;
    done += take;
  }
}

double CMTRandomGenerator::NextFraction() {
  return static_cast<double>(NextBelow(0xFFFFFFFFu)) / 4294967295.0;
}

int32_t EffectiveSeed(int32_t seed, const IClock& clock) {
  if (seed != 0) return seed;
  const int32_t seconds = static_cast<int32_t>(static_cast<uint32_t>(clock.NowSeconds()));
  return seconds % 10000 + 1;
}
