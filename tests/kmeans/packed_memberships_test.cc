// Packed memberships against the plain ones: the same memberships back, and
// the agreement and smallest group of the plain vectors (SolutionAgreement,
// SmallestGroupSize) to the bit, at each width.
#include "kmeans/packed_memberships.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/vector.h"
#include "model/group_sizes.h"
#include "model/replication.h"

namespace {

TVector<int32_t> ToTVector(const std::vector<int32_t>& v) {
  TVector<int32_t> out(static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) out[static_cast<int32_t>(i)] = v[i];
  return out;
}

// Random memberships of k groups with some cases left out; b agrees with a
// on most cases (agreeing replications fill few cells of the table).
void Draw(int32_t k, int32_t n, double agree, std::mt19937& random, std::vector<int32_t>& a,
          std::vector<int32_t>& b) {
  std::uniform_int_distribution<int32_t> group(-1, k - 1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  a.resize(static_cast<size_t>(n));
  b.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    a[i] = group(random);
    b[i] = u(random) < agree ? a[i] : group(random);
  }
}

TEST(PackedMemberships, GiveThePlainMembershipsAgreementAndSmallestGroup) {
  struct {
    int32_t k, n;
    double agree;
    int32_t width;
  } cases[] = {
      {1, 7, 1.0, 1},     {2, 1, 0.5, 1},     {2, 1001, 0.9, 1}, {8, 4099, 0.99, 1},
      {31, 3000, 0.7, 1}, {32, 3000, 0.7, 1},  {254, 5000, 0.5, 1}, {255, 5000, 0.5, 2},
      {300, 2000, 0.8, 2},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << ", n " << c.n);
    std::vector<int32_t> a, b;
    Draw(c.k, c.n, c.agree, random, a, b);
    CPackedMemberships pa, pb;
    pa.Resize(c.k, c.n);
    pb.Resize(c.k, c.n);
    EXPECT_EQ(pa.Width(), c.width);
    // Stored in pieces, as the passes store them block by block.
    for (int32_t begin = 0; begin < c.n; begin += 1000) {
      const int32_t count = c.n - begin < 1000 ? c.n - begin : 1000;
      pa.Set(begin, count, a.data() + begin);
      pb.Set(begin, count, b.data() + begin);
    }
    std::vector<int32_t> back;
    pa.Unpack(back);
    EXPECT_EQ(back, a);

    std::vector<int32_t> table(static_cast<size_t>(c.k + 1) * (c.k + 1));
    const double expected = SolutionAgreement(c.k, ToTVector(a), ToTVector(b));
    // Bits, since one group gives 0 / 0.
    EXPECT_EQ(std::bit_cast<uint64_t>(PackedAgreement(c.k, pa, pb, table.data())),
              std::bit_cast<uint64_t>(expected));
    EXPECT_EQ(std::bit_cast<uint64_t>(PackedAgreement(c.k, pa, pa, table.data())),
              std::bit_cast<uint64_t>(SolutionAgreement(c.k, ToTVector(a), ToTVector(a))));

    std::vector<int32_t> sizes(static_cast<size_t>(c.k)), plainSizes(static_cast<size_t>(c.k));
    EXPECT_EQ(PackedSmallestGroupSize(c.k, pb, sizes.data()),
              SmallestGroupSize(c.k, b.data(), c.n, plainSizes.data()));
    EXPECT_EQ(sizes, plainSizes);
  }
}

// A membership vector resized to another width keeps nothing of the old one.
TEST(PackedMemberships, ResizeToAnotherWidth) {
  CPackedMemberships m;
  const std::vector<int32_t> wide{299, -1, 0, 254}, narrow{3, -1, 0};
  m.Resize(300, 4);
  m.Set(0, 4, wide.data());
  m.Resize(4, 3);
  m.Set(0, 3, narrow.data());
  std::vector<int32_t> back;
  m.Unpack(back);
  EXPECT_EQ(m.Width(), 1);
  EXPECT_EQ(back, narrow);
}

}  // namespace
