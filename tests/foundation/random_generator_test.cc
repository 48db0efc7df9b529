#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/random_generator.h"
#include "tests/support/recording_window.h"

namespace {

// The C++ standard library's std::mt19937 is an independent implementation of
// the same published generator; its 10000th output for seed 5489 is fixed by
// the language standard as 4123659995.
TEST(RandomGeneratorTest, MatchesThePublishedSequence) {
  CMTRandomGenerator g;
  g.Seed(5489u);
  const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
  for (uint32_t expected : first) EXPECT_EQ(g.NextBelow(0xFFFFFFFFu), expected);

  std::mt19937 reference(5489u);
  for (int i = 0; i < 5; ++i) reference();
  for (int i = 5; i < 10000; ++i) {
    const uint32_t r = static_cast<uint32_t>(reference());
    ASSERT_EQ(g.NextBelow(0xFFFFFFFFu), r == 0xFFFFFFFFu ? 0u : r) << "draw " << i;
  }
  std::mt19937 tenThousandth(5489u);
  tenThousandth.discard(9999);
  EXPECT_EQ(tenThousandth(), 4123659995u);
}

TEST(RandomGeneratorTest, UnseededGeneratorSeedsItselfWith5489) {
  CMTRandomGenerator unseeded;
  CMTRandomGenerator seeded;
  seeded.Seed(5489u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(unseeded.NextBelow(1000u), seeded.NextBelow(1000u));
}

TEST(RandomGeneratorTest, DrawForms) {
  CMTRandomGenerator g;
  g.Seed(5489u);
  EXPECT_DOUBLE_EQ(g.NextFraction(), 3499211612.0 / 4294967295.0);
  EXPECT_EQ(g.NextKey(), 581869302);
  EXPECT_EQ(g.NextKey(), static_cast<int32_t>(3890346734u));  // negative as signed
  EXPECT_EQ(g.NextUniform(10.0, 20.0), 10.0 + (3586334585.0 / 4294967295.0) * 10.0);
  EXPECT_EQ(g.NextJitter(), (545404204.0 / 4294967295.0) * 0.001);
  // Reseeding starts the sequence again.
  g.Seed(5489u);
  EXPECT_EQ(g.NextBelow(0xFFFFFFFFu), 3499211612u);
}

// The block form gives the keys of single draws, from any point of the state,
// across regenerations, on a generator never seeded, and leaves the generator
// where the single draws would (checked against std::mt19937's outputs).
TEST(RandomGeneratorTest, KeysInABlockAreTheSingleDraws) {
  struct CExample {
    bool seeded;
    int lead;   // single draws before the block
    int count;  // keys in the block
  };
  for (const CExample c : {CExample{true, 0, 0}, CExample{true, 0, 624}, CExample{true, 5, 1500},
                       CExample{false, 0, 3}, CExample{false, 623, 2}, CExample{true, 624, 1}}) {
    SCOPED_TRACE(testing::Message() << c.seeded << " " << c.lead << " " << c.count);
    std::mt19937 independent(c.seeded ? 777u : 5489u);
    CMTRandomGenerator g;
    if (c.seeded) g.Seed(777u);
    for (int i = 0; i < c.lead; ++i)
      ASSERT_EQ(g.NextKey(), static_cast<int32_t>(independent() % 0xFFFFFFFFu));
    std::vector<int32_t> keys(static_cast<size_t>(c.count) + 1, 12345);
    g.NextKeys(keys.data(), c.count);
    for (int i = 0; i < c.count; ++i)
      ASSERT_EQ(keys[i], static_cast<int32_t>(independent() % 0xFFFFFFFFu)) << i;
    EXPECT_EQ(keys[c.count], 12345);  // nothing written past the block
    EXPECT_EQ(g.NextKey(), static_cast<int32_t>(independent() % 0xFFFFFFFFu));
  }
}

// Skipping keys leaves the state that drawing them leaves, and a copy taken
// before the skip draws exactly the skipped keys.
TEST(RandomGeneratorTest, SkippedKeysAreTheDrawsACopyMakes) {
  struct CExample {
    bool seeded;
    int lead;   // single draws before the skip
    int count;  // keys skipped
  };
  for (const CExample c : {CExample{true, 0, 0}, CExample{true, 0, 624}, CExample{true, 5, 1500},
                       CExample{false, 0, 3}, CExample{false, 623, 2}, CExample{true, 624, 1}}) {
    SCOPED_TRACE(testing::Message() << c.seeded << " " << c.lead << " " << c.count);
    std::mt19937 independent(c.seeded ? 777u : 5489u);
    CMTRandomGenerator g;
    if (c.seeded) g.Seed(777u);
    for (int i = 0; i < c.lead; ++i) g.NextKey();
    CMTRandomGenerator copy = g;
    g.SkipKeys(c.count);
    for (int i = 0; i < c.lead; ++i) independent();
    std::vector<int32_t> keys(static_cast<size_t>(c.count));
    copy.NextKeys(keys.data(), c.count);
    for (int i = 0; i < c.count; ++i)
      ASSERT_EQ(keys[i], static_cast<int32_t>(independent() % 0xFFFFFFFFu)) << i;
    const int32_t next = static_cast<int32_t>(independent() % 0xFFFFFFFFu);
    EXPECT_EQ(g.NextKey(), next);
    EXPECT_EQ(copy.NextKey(), next);
  }
}

TEST(RandomGeneratorTest, EffectiveSeed) {
  struct CExample {
    int64_t clockSeconds;
    int32_t seed;
    int32_t expected;
  };
  const CExample cases[] = {
      {1700000000, 7, 7},
      {1700000000, -42, -42},
      {1700000000, 0, 1},          // 1700000000 % 10000 = 0
      {1700012345, 0, 2346},
      {int64_t{3000000000}, 0, -7295},  // low 32 bits as signed: -1294967296; remainder -7296
  };
  for (const CExample& c : cases) {
    CFixedClock clock(c.clockSeconds);
    EXPECT_EQ(EffectiveSeed(c.seed, clock), c.expected) << c.clockSeconds << " " << c.seed;
  }
}

}  // namespace
