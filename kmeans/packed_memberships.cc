#include "kmeans/packed_memberships.h"

#include "model/replication.h"

namespace {

// Bytes per case for codes 0..k.
int32_t WidthFor(int32_t k) { return k <= 254 ? 1 : k <= 65534 ? 2 : 4; }

// Counts the pairs of codes of the n cases into table (cols columns), set to
// 0 first. Agreeing replications put most cases into a few cells: one count
// per case into the same cell would wait for the count before it, so small
// tables are counted in four copies, case i into copy i % 4, and added up
// (counts of whole cases: the same integers in any order).
template <typename T>
void CountPairs(const T* a, const T* b, int32_t n, int32_t cols, int32_t* table) {
  const int32_t cells = cols * cols;
  constexpr int32_t kCopies = 4, kMostCells = 1024;
  if (cells <= kMostCells) {
    int32_t copies[kCopies][kMostCells] = {};
    int32_t i = 0;
    for (; i + kCopies <= n; i += kCopies)
      for (int32_t c = 0; c < kCopies; ++c)
        ++copies[c][static_cast<int32_t>(a[i + c]) * cols + static_cast<int32_t>(b[i + c])];
    for (; i < n; ++i) ++copies[0][static_cast<int32_t>(a[i]) * cols + static_cast<int32_t>(b[i])];
    for (int32_t cell = 0; cell < cells; ++cell)
      table[cell] = copies[0][cell] + copies[1][cell] + copies[2][cell] + copies[3][cell];
    return;
  }
  for (int32_t cell = 0; cell < cells; ++cell) table[cell] = 0;
  for (int32_t i = 0; i < n; ++i) ++table[static_cast<int64_t>(a[i]) * cols + b[i]];
}

template <typename T>
void CountCodes(const T* codes, int32_t n, int32_t k, int32_t* sizes) {
  for (int32_t g = 0; g < k; ++g) sizes[g] = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t code = codes[i];
    if (code >= 1) ++sizes[code - 1];
  }
}

template <typename T>
void Store(std::vector<T>& codes, int32_t begin, int32_t count, const int32_t* groups) {
  T* out = codes.data() + begin;
  for (int32_t j = 0; j < count; ++j) out[j] = static_cast<T>(groups[j] + 1);
}

template <typename T>
void Load(const std::vector<T>& codes, int32_t n, std::vector<int32_t>& out) {
  out.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(codes[i]) - 1;
}

}  // namespace

void CPackedMemberships::Resize(int32_t k, int32_t n) {
  const int32_t width = WidthFor(k);
  if (width != width_) {
    codes8_ = std::vector<uint8_t>();
    codes16_ = std::vector<uint16_t>();
    codes32_ = std::vector<uint32_t>();
    width_ = width;
  }
  n_ = n;
  const size_t size = static_cast<size_t>(n);
  if (width_ == 1) codes8_.resize(size);
  if (width_ == 2) codes16_.resize(size);
  if (width_ == 4) codes32_.resize(size);
}

void CPackedMemberships::Set(int32_t begin, int32_t count, const int32_t* groups) {
  if (width_ == 1) Store(codes8_, begin, count, groups);
  if (width_ == 2) Store(codes16_, begin, count, groups);
  if (width_ == 4) Store(codes32_, begin, count, groups);
}

void CPackedMemberships::Unpack(std::vector<int32_t>& out) const {
  if (width_ == 1) Load(codes8_, n_, out);
  if (width_ == 2) Load(codes16_, n_, out);
  if (width_ == 4) Load(codes32_, n_, out);
}

double PackedAgreement(int32_t k, const CPackedMemberships& a, const CPackedMemberships& b,
                       int32_t* table) {
  const int32_t n = a.Size();
  if (a.Width() == 1) CountPairs(a.Codes8(), b.Codes8(), n, k + 1, table);
  if (a.Width() == 2) CountPairs(a.Codes16(), b.Codes16(), n, k + 1, table);
  if (a.Width() == 4) CountPairs(a.Codes32(), b.Codes32(), n, k + 1, table);
  return CrossTabulationAgreement(k, table, n);
}

int32_t PackedSmallestGroupSize(int32_t k, const CPackedMemberships& m, int32_t* sizes) {
  if (m.Width() == 1) CountCodes(m.Codes8(), m.Size(), k, sizes);
  if (m.Width() == 2) CountCodes(m.Codes16(), m.Size(), k, sizes);
  if (m.Width() == 4) CountCodes(m.Codes32(), m.Size(), k, sizes);
  int32_t smallest = sizes[0];
  for (int32_t g = 1; g < k; ++g)
    if (sizes[g] < smallest) smallest = sizes[g];
  return smallest;
}
