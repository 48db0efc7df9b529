// The fast pass's pieces against the straightforward rules they replace: the
// vectorised nearest-centre search, the group sums, and whole runs whose
// later passes skip the searches their distance bounds certify, on data
// built so that many cases sit within a few roundings of a tie.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kmeans/assignment_kernel.h"
#include "kmeans/iteration.h"
#include "kmeans/matrix_pass.h"
#include "kmeans/pass_bounds.h"
#include "model/case_matrix.h"
#include "model/euclidean_distance.h"
#include "report/progress.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_window.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const EAssignmentKernel kKernels[] = {EAssignmentKernel::kSse2, EAssignmentKernel::kAvx2,
                                      EAssignmentKernel::kAvx512};

// Restores automatic kernel choice when a test ends.
struct CKernelChoice {
  explicit CKernelChoice(EAssignmentKernel kernel) { SetAssignmentKernel(kernel); }
  ~CKernelChoice() { SetAssignmentKernel(EAssignmentKernel::kAuto); }
};

std::string KernelName() {
  switch (ActiveAssignmentKernel()) {
    case EAssignmentKernel::kAvx512: return "AVX-512";
    case EAssignmentKernel::kAvx2: return "AVX2";
    default: return "SSE2";
  }
}

// The reference's search written out: the square roots of the running sums,
// the first strictly smallest, and the smallest of the other centres.
struct CChoice {
  int32_t group = 0;
  double distance = 0.0;
  double other = std::numeric_limits<double>::infinity();
};
CChoice ReferenceChoice(const double* row, const std::vector<double>& centres, int32_t k,
                        int32_t nvars) {
  std::vector<double> d(static_cast<size_t>(k));
  CChoice choice;
  for (int32_t g = 0; g < k; ++g) {
    d[g] = EuclideanDistance(row, centres.data() + static_cast<size_t>(g) * nvars, nvars);
    if (g == 0 || choice.distance > d[g]) {
      choice.distance = d[g];
      choice.group = g;
    }
  }
  for (int32_t g = 0; g < k; ++g)
    if (g != choice.group && d[g] < choice.other) choice.other = d[g];
  return choice;
}

// Values on a grid of halves, every fourth row a copy of an earlier one.
std::vector<double> GridRows(int32_t n, int32_t nvars, int32_t grid, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<double> rows(static_cast<size_t>(n) * nvars);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t v = 0; v < nvars; ++v)
      rows[static_cast<size_t>(i) * nvars + v] =
          i > 0 && i % 4 == 0 ? rows[static_cast<size_t>(random() % i) * nvars + v]
                              : static_cast<double>(random() % grid) * 0.5;
  return rows;
}

// The n cases of rows (nvars values each) as a matrix with its copy in
// blocks of 8 cases.
void BlockedMatrix(const std::vector<double>& rows, int32_t n, int32_t nvars, CCaseMatrix& out) {
  TVector<CCase> list(n);
  for (int32_t i = 0; i < n; ++i) {
    TVector<double> x(nvars);
    for (int32_t v = 0; v < nvars; ++v) x[v] = rows[static_cast<size_t>(i) * nvars + v];
    list[i] = CCase(i + 1, x);
  }
  out.Assign(list, n, nvars);
  out.MakeBlocked(std::numeric_limits<int64_t>::max());
}

// Every kernel, over the cases in order, over a list of them in reverse
// (the path of the cases the bounds leave), and from the copy in blocks of
// 8 cases (all cases, and a stretch from case 8 whose length is not a
// multiple of 8), for numbers of centres around
// the kernels' vector and group widths and for more variables than a block
// lays out. The centres are cases (exact ties), cases moved by one unit in
// the last place (sums within a rounding of each other), and duplicates.
TEST(SearchNearest, MatchesTheReferenceOnEveryKernel) {
  struct CShape {
    int32_t n, nvars, k, grid;
  };
  // Every k from 1 to above the vector width, both layouts of the AVX-512
  // search (centres in lanes from 3 to 8 centres and up to 256 variables).
  const CShape shapes[] = {{37, 1, 1, 3},   {53, 2, 3, 3},   {61, 3, 8, 4},   {70, 5, 9, 4},
                           {45, 10, 17, 3}, {33, 4, 31, 2},  {29, 300, 6, 3}, {40, 7, 2, 5},
                           {67, 10, 4, 3},  {58, 9, 5, 4},   {44, 16, 7, 3},  {50, 1, 6, 5},
                           {31, 20, 8, 2},  {47, 3, 10, 3},  {5, 3, 4, 3}};
  for (const CShape& s : shapes) {
    const std::vector<double> rows = GridRows(s.n, s.nvars, s.grid, static_cast<uint32_t>(s.n * 7 + s.k));
    std::vector<double> centres(static_cast<size_t>(s.k) * s.nvars);
    for (int32_t g = 0; g < s.k; ++g)
      for (int32_t v = 0; v < s.nvars; ++v) {
        const double x = rows[static_cast<size_t>((g * 5) % s.n) * s.nvars + v];
        centres[static_cast<size_t>(g) * s.nvars + v] =
            g % 3 == 1 ? std::nextafter(x, 100.0) : g % 3 == 2 && g > 2 ? centres[v] : x;
      }
    std::vector<int32_t> reversed(static_cast<size_t>(s.n));
    for (int32_t j = 0; j < s.n; ++j) reversed[j] = s.n - 1 - j;
    CCaseMatrix matrix;
    BlockedMatrix(rows, s.n, s.nvars, matrix);
    ASSERT_NE(matrix.Blocked(), nullptr);
    enum EForm { kInOrder, kListed, kBlocked, kBlockedFrom8 };
    const char* const formNames[] = {"in order", "listed", "blocked", "blocked from case 8"};
    for (EAssignmentKernel kernel : kKernels) {
      CKernelChoice choice(kernel);
      for (EForm form : {kInOrder, kListed, kBlocked, kBlockedFrom8}) {
        const bool listed = form == kListed;
        const int32_t first = form == kBlockedFrom8 ? 8 : 0;
        const int32_t count = form == kBlockedFrom8 ? s.n - 8 - 3 : s.n;
        if (count <= 0) continue;
        std::vector<int32_t> nearest(static_cast<size_t>(count), -1);
        std::vector<double> distance(static_cast<size_t>(count)), other(static_cast<size_t>(count));
        SearchNearest(form >= kBlocked ? matrix.Data() : rows.data(), s.nvars,
                      listed ? reversed.data() : nullptr, first, count, centres.data(), s.k,
                      nearest.data(), distance.data(), other.data(),
                      form >= kBlocked ? matrix.Blocked() : nullptr);
        for (int32_t j = 0; j < count; ++j) {
          const int32_t i = listed ? reversed[j] : first + j;
          const CChoice expected =
              ReferenceChoice(rows.data() + static_cast<size_t>(i) * s.nvars, centres, s.k, s.nvars);
          SCOPED_TRACE(KernelName() + ", k " + std::to_string(s.k) + ", variables " +
                       std::to_string(s.nvars) + ", case " + std::to_string(i) + ", " +
                       formNames[form]);
          ASSERT_EQ(nearest[j], expected.group);
          ASSERT_TRUE(SameBits(distance[j], expected.distance));
          ASSERT_TRUE(SameBits(other[j], expected.other));
        }
      }
      // The distance to one given centre each (the bounds' exact own distance).
      std::vector<int32_t> own(static_cast<size_t>(s.n));
      for (int32_t j = 0; j < s.n; ++j) own[j] = (j * 7) % s.k;
      std::vector<double> ownDistance(static_cast<size_t>(s.n));
      OwnDistances(rows.data(), s.nvars, reversed.data(), s.n, own.data(), centres.data(),
                   ownDistance.data());
      for (int32_t j = 0; j < s.n; ++j)
        ASSERT_TRUE(SameBits(ownDistance[j],
                             EuclideanDistance(rows.data() + static_cast<size_t>(reversed[j]) * s.nvars,
                                               centres.data() + static_cast<size_t>(own[j]) * s.nvars,
                                               s.nvars)))
            << KernelName() << ", k " << s.k << ", variables " << s.nvars << ", position " << j;
    }
  }
}

// Sums the kernels order by their bit patterns or settle by the reference's
// search: a not-a-number distance to centre 0 keeps centre 0, one to a later
// centre never takes it nor counts as the other centres' smallest (among
// them the negative not-a-number of infinity minus infinity); overflowing
// (infinite) sums, at centre 0 and later, equal and alone; zero sums and
// subnormal ones a few units apart. With 3 centres and with 9 (the same and
// six far ones): both layouts of the AVX-512 search.
TEST(SearchNearest, SpecialSumsAsTheReference) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = 0x1p-530;  // squares near the least subnormal
  struct CSpecial {
    const char* what;
    std::vector<double> rows;     // four cases of 2 values
    std::vector<double> centres;  // three centres of 2 values
  };
  const std::vector<double> plain = {1.0, 2.0, 5.0, 0.0, 1.0, 2.0, 3.0, 4.0};
  const CSpecial specials[] = {
      {"not a number at centre 0", plain, {nan, 0.0, 1.0, 2.0, 3.0, 3.0}},
      {"not a number at centre 1", plain, {9.0, 9.0, nan, 1.0, 1.0, 2.0}},
      {"negative not a number at centre 2", plain, {1.0, 2.0, 9.0, 9.0, -nan, 1.0}},
      {"infinity minus infinity", {inf, 0.0, 1.0, inf, -inf, 1.0, 0.0, 0.0},
       {inf, 0.0, 1.0, inf, 2.0, 2.0}},
      {"overflowing sums", {1e200, 0.0, 0.0, 1e200, 0.0, 0.0, -1e200, 1.0},
       {-1e200, 0.0, 3e200, 1.0, 0.0, -1e200}},
      {"zero and subnormal sums", {0.0, 0.0, tiny, 0.0, 0.0, 3 * tiny, 2 * tiny, 2 * tiny},
       {tiny, 0.0, 0.0, 0.0, 2 * tiny, tiny}},
  };
  for (EAssignmentKernel kernel : kKernels) {
    CKernelChoice choice(kernel);
    for (int32_t k : {3, 9})
      for (const CSpecial& special : specials)
        for (bool blocked : {false, true}) {
          CCaseMatrix matrix;
          BlockedMatrix(special.rows, 4, 2, matrix);
          std::vector<double> centres = special.centres;
          centres.resize(static_cast<size_t>(2 * k), 100.0);
          int32_t nearest[4];
          double distance[4], other[4];
          SearchNearest(special.rows.data(), 2, nullptr, 0, 4, centres.data(), k, nearest, distance, other,
                        blocked ? matrix.Blocked() : nullptr);
          for (int32_t i = 0; i < 4; ++i) {
            const CChoice expected = ReferenceChoice(special.rows.data() + 2 * i, centres, k, 2);
            SCOPED_TRACE(KernelName() + ", " + special.what + ", k " + std::to_string(k) + ", case " +
                         std::to_string(i) + (blocked ? ", blocked" : ""));
            EXPECT_EQ(nearest[i], expected.group);
            EXPECT_TRUE(SameBits(distance[i], expected.distance) ||
                        (std::isnan(distance[i]) && std::isnan(expected.distance)));
            EXPECT_TRUE(SameBits(other[i], expected.other));
          }
        }
  }
}

// The bounds kernel moves every bound as the scalar rules do (Up of the
// upper bound plus the own centre's move; Down of the lower bound minus the
// others' moves, raised to Down of the separation minus the new upper bound),
// keeps them as floats as CPassBounds::KeptUpper and KeptLower do, and lists
// exactly the cases those rules do not certify, for numbers of centres that
// fit one vector, two, and more (picked from registers or gathered, for
// every kernel's width); among the bounds, values whose moved bounds
// overflow or underflow a float, infinities and not-a-numbers.
TEST(MoveBounds, MovesKeepsAndListsAsTheScalarRules) {
  std::mt19937 random(8);
  const CPassBounds bounds(10);
  const double factors[3] = {bounds.UpperFactor(), bounds.LowerFactor(), CPassBounds::Term()};
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float largest = std::numeric_limits<float>::max();
  const float tiniest = std::numeric_limits<float>::denorm_min();
  for (int32_t k : {1, 2, 3, 8, 13, 17}) {
    const int32_t n = 203;
    std::vector<double> move(static_cast<size_t>(k)), moveOther(static_cast<size_t>(k)),
        separation(static_cast<size_t>(k));
    for (int32_t g = 0; g < k; ++g) {
      move[g] = g == 2 ? 0.0 : static_cast<double>(random() % 100) * 1e-3;
      moveOther[g] = g == 2 ? 0.0 : static_cast<double>(random() % 100) * 1e-3;
      separation[g] = g == 1 ? std::numeric_limits<double>::infinity()
                             : static_cast<double>(random() % 300) * 1e-2;
    }
    std::vector<int32_t> group(static_cast<size_t>(n));
    std::vector<float> upper(static_cast<size_t>(n)), lower(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
      group[j] = static_cast<int32_t>(random() % k);
      upper[j] = static_cast<float>(random() % 200) * 1e-2f;
      lower[j] = j % 17 == 0 ? infinity
                             : upper[j] + (static_cast<float>(random() % 40) - 10.0f) * 1e-2f;
    }
    // Bounds at the ends of the floats' range (with group 2, where present,
    // nothing moves), and bounds that are not numbers.
    const float specialUpper[] = {largest, largest, tiniest, 0.0f, 0.0f, nan, 1.0f, infinity, 1e-30f};
    const float specialLower[] = {largest, infinity, tiniest, tiniest, 0.0f, 1.0f, nan, infinity, 1e-30f};
    for (int32_t s = 0; s < 9; ++s) {
      const int32_t j = 5 + 11 * s;
      upper[j] = specialUpper[s];
      lower[j] = specialLower[s];
      group[j] = s % 2 == 0 && k > 2 ? 2 : group[j];
    }
    std::vector<float> expectedUpper(upper), expectedLower(lower);
    std::vector<int32_t> expectedList;
    for (int32_t j = 0; j < n; ++j) {
      const int32_t a = group[j];
      const double u = CPassBounds::Up(static_cast<double>(upper[j]) + move[a]);
      const double l = CPassBounds::Down(static_cast<double>(lower[j]) - moveOther[a]);
      const double apart = CPassBounds::Down(separation[a] - u);
      const double low = apart > l ? apart : l;
      expectedUpper[j] = CPassBounds::KeptUpper(u);
      expectedLower[j] = CPassBounds::KeptLower(low);
      if (!bounds.Certifies(u, low)) expectedList.push_back(j);
    }
    for (EAssignmentKernel kernel : kKernels) {
      CKernelChoice choice(kernel);
      std::vector<float> u(upper), l(lower);
      std::vector<int32_t> doubtful(static_cast<size_t>(n) + 8);
      const int32_t nd = MoveBounds(n, group.data(), u.data(), l.data(), move.data(),
                                    moveOther.data(), separation.data(), k, factors, doubtful.data());
      doubtful.resize(static_cast<size_t>(nd));
      EXPECT_EQ(doubtful, expectedList) << KernelName() << ", k " << k;
      for (int32_t j = 0; j < n; ++j) {
        ASSERT_EQ(std::bit_cast<uint32_t>(u[j]), std::bit_cast<uint32_t>(expectedUpper[j]))
            << KernelName() << ", k " << k << ", case " << j;
        ASSERT_EQ(std::bit_cast<uint32_t>(l[j]), std::bit_cast<uint32_t>(expectedLower[j]))
            << KernelName() << ", k " << k << ", case " << j;
      }
    }
    EXPECT_FALSE(expectedList.empty());
    EXPECT_LT(expectedList.size(), static_cast<size_t>(n));
  }
}

// The kept bounds of computed distances, every kernel as CPassBounds:
// huge and tiny distances, 0, infinity and not-a-number among them, and
// counts that leave a tail after the last whole vector.
TEST(KeepBounds, KeepsAsTheScalarRules) {
  std::mt19937 random(12);
  const CPassBounds bounds(10);
  const double factors[3] = {bounds.UpperFromFactor(), bounds.LowerFromFactor(), CPassBounds::Term()};
  const double special[] = {0.0, 1e-320, 1e-300, 3e38, 1e39, 1e300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (int32_t n : {1, 7, 203}) {
    std::vector<double> distance(static_cast<size_t>(n)), other(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
      distance[j] = j < 8 ? special[j] : std::ldexp(static_cast<double>(random()), -30);
      other[j] = j < 8 ? special[7 - j] : distance[j] + std::ldexp(static_cast<double>(random()), -34);
    }
    for (EAssignmentKernel kernel : kKernels) {
      CKernelChoice choice(kernel);
      std::vector<float> upper(static_cast<size_t>(n)), lower(static_cast<size_t>(n));
      KeepBounds(n, distance.data(), other.data(), factors, upper.data(), lower.data());
      for (int32_t j = 0; j < n; ++j) {
        EXPECT_EQ(std::bit_cast<uint32_t>(upper[j]),
                  std::bit_cast<uint32_t>(CPassBounds::KeptUpper(bounds.UpperFrom(distance[j]))))
            << KernelName() << ", n " << n << ", case " << j;
        EXPECT_EQ(std::bit_cast<uint32_t>(lower[j]),
                  std::bit_cast<uint32_t>(CPassBounds::KeptLower(bounds.LowerFrom(other[j]))))
            << KernelName() << ", n " << n << ", case " << j;
      }
    }
  }
}

// The group sums: each value the same as adding the rows one by one in case
// order, for numbers of variables around every vector width, the rows as
// they come or a list of them (in an order of its own), and few groups or
// more than the vector sums take apart at a time.
TEST(AddRowsToGroups, SumsAsOneByOneLeavingOutNegativeTargets) {
  std::mt19937 random(4);
  struct CShape {
    int32_t nvars, k;
    bool listed;
  };
  const CShape shapes[] = {{1, 5, false},  {2, 5, true},   {3, 5, false},  {5, 2, false},
                           {8, 5, true},   {9, 7, false},  {10, 5, false}, {10, 8, true},
                           {12, 3, false}, {13, 5, false}, {16, 16, true}, {17, 5, false},
                           {10, 17, false}, {4, 40, true}};
  for (const CShape& s : shapes) {
    const int32_t n = 1300, k = s.k, nvars = s.nvars, stride = nvars + 3;
    std::vector<double> rows(static_cast<size_t>(n) * nvars);
    for (double& x : rows) x = std::ldexp(static_cast<double>(random() % 100000) - 50000.0, -7);
    std::vector<int32_t> target(static_cast<size_t>(n)), list(static_cast<size_t>(n));
    // Every fifth row left out (a negative target).
    for (int32_t j = 0; j < n; ++j) target[j] = j % 5 == 4 ? -1 : static_cast<int32_t>(random() % k);
    for (int32_t i = 0; i < n; ++i) list[i] = static_cast<int32_t>((i * 7 + 3) % n);
    std::vector<double> expected(static_cast<size_t>(k) * stride, 0.25);
    std::vector<int32_t> expectedCounts(static_cast<size_t>(k), 0);
    for (int32_t j = 0; j < n; ++j) {
      const int32_t i = s.listed ? list[j] : j;
      if (target[j] < 0) continue;
      for (int32_t v = 0; v < nvars; ++v)
        expected[static_cast<size_t>(target[j]) * stride + v] += rows[static_cast<size_t>(i) * nvars + v];
      ++expectedCounts[target[j]];
    }
    for (EAssignmentKernel kernel : kKernels) {
      CKernelChoice choice(kernel);
      std::vector<double> sums(static_cast<size_t>(k) * stride, 0.25);
      std::vector<int32_t> counts(static_cast<size_t>(k), 0);
      // In two calls, as the pass adds block by block.
      const int32_t* cases = s.listed ? list.data() : nullptr;
      AddRowsToGroups(rows.data(), nvars, cases, 0, 77, target.data(), sums.data(), stride, counts.data());
      AddRowsToGroups(rows.data(), nvars, cases == nullptr ? nullptr : cases + 77, 77, n - 77,
                      target.data() + 77, sums.data(), stride, counts.data());
      EXPECT_EQ(counts, expectedCounts);
      for (size_t i = 0; i < sums.size(); ++i)
        ASSERT_TRUE(SameBits(sums[i], expected[i]))
            << KernelName() << ", variables " << nvars << ", groups " << k << ", value " << i;
    }
  }
}

// What a host sees of one run (its status lines: the classified and moved
// counts of every pass) and what the run ends with.
struct CRunResult {
  CIterationOutcome outcome;
  std::vector<std::wstring> lines;
};

void ExpectSameRun(const CRunResult& fast, const CRunResult& reference, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(fast.lines, reference.lines);
  EXPECT_EQ(fast.outcome.passes, reference.outcome.passes);
  EXPECT_EQ(fast.outcome.outliers, reference.outcome.outliers);
  EXPECT_TRUE(SameBits(fast.outcome.threshold, reference.outcome.threshold));
  EXPECT_EQ(ToStd(fast.outcome.counts), ToStd(reference.outcome.counts));
  for (int32_t g = 0; g < reference.outcome.means.Size(); ++g)
    for (int32_t v = 0; v < reference.outcome.means[g].NumVariables(); ++v)
      ASSERT_TRUE(SameBits(fast.outcome.means[g].Variables()[v],
                           reference.outcome.means[g].Variables()[v]))
          << "group " << g << ", variable " << v;
}

// Data whose runs keep cases within a few roundings of a tie pass after
// pass: two (or three) heavy clusters and probes spread over the bisectors
// in steps of single units in the last place, so that the means drift by
// amounts of the same order and the probes change sides. scale moves it all
// to huge or to tiny magnitudes (whose squares underflow).
std::vector<std::vector<double>> MarginRows(int32_t nvars, int32_t clusters, double scale,
                                            bool sorted, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<double>> rows;
  for (int32_t c = 0; c < clusters; ++c)
    for (int32_t i = 0; i < 40; ++i) {
      std::vector<double> row(static_cast<size_t>(nvars), 0.0);
      row[0] = (c == 0 ? -1.0 : c == 1 ? 1.0 : 0.0) + (static_cast<double>(random() % 9) - 4.0) * 0x1p-50;
      if (nvars > 1) row[1] = c == 2 ? 1.7320508075688772 : 0.0;
      for (int32_t v = 2; v < nvars; ++v) row[v] = static_cast<double>(random() % 3) * 0x1p-40;
      rows.push_back(row);
    }
  for (int32_t p = -30; p <= 30; ++p) {
    std::vector<double> row(static_cast<size_t>(nvars), 0.0);
    row[0] = std::ldexp(static_cast<double>(p), -52);
    if (nvars > 1) row[1] = clusters == 3 ? 0.5773502691896257 + p * 0x1p-53 : p * 0x1p-60;
    rows.push_back(row);
    rows.push_back(row);  // duplicated cases
  }
  for (auto& row : rows)
    for (double& x : row) x *= scale;
  if (sorted)
    std::sort(rows.begin(), rows.end());
  else
    std::shuffle(rows.begin(), rows.end(), random);
  return rows;
}

CRunResult RunOnce(const std::vector<std::vector<double>>& rows, int32_t k, double outliers,
                   int32_t passes, bool fast, int32_t threads) {
  const int32_t n = static_cast<int32_t>(rows.size());
  const int32_t nvars = static_cast<int32_t>(rows[0].size());
  TVector<CCase> cases(n);
  for (int32_t i = 0; i < n; ++i) {
    TVector<double> x(nvars);
    for (int32_t v = 0; v < nvars; ++v) x[v] = rows[i][v];
    cases[i] = CCase(i + 1, x);
  }
  // Starts: k cases spread over the order.
  TVector<CCase> centres(k);
  for (int32_t g = 0; g < k; ++g) centres[g] = CCase(g, cases[(g * 37) % n].Variables());
  CRecordingWindow window;
  CProgress host(&window);
  int64_t counter = 0;
  CIterationProgress progress;
  progress.window = &host;
  progress.numGroups = k;
  progress.replication = 1;
  progress.counter = &counter;
  progress.total = 1000.0;
  CRunResult result;
  CCaseMatrix data;
  data.Assign(cases, n, nvars);
  if (fast) {
    CMatrixScratch scratch;
    CThreadPool pool(threads);
    result.outcome =
        RunIterationsOnMatrix(data, centres, outliers, passes, &progress, scratch, &pool);
  } else {
    result.outcome = RunIterations(data, centres, outliers, passes, &progress);
  }
  result.lines = window.StatusLines();
  return result;
}

// Whole runs with the bounds against the reference's runs, pass by pass, on
// the margin data: every kernel, one and three threads, sorted and random
// case orders, outliers on and off, ordinary, huge and tiny magnitudes
// (among them distances about the largest float and about the smallest
// normal one, where the bounds kept as floats overflow or lose digits).
TEST(MatrixPass, RunsMatchTheReferenceWithCasesAtTheMargins) {
  struct CSetting {
    int32_t nvars, clusters, k;
    double scale, outliers;
  };
  const CSetting settings[] = {{1, 2, 2, 1.0, 0.0},    {2, 3, 3, 1.0, 0.0},   {3, 2, 4, 1.0, 1.5},
                               {10, 3, 3, 1e150, 0.0}, {2, 2, 2, 1e-165, 0.0}, {4, 3, 5, 1e-160, 2.0},
                               {2, 3, 9, 1.0, 1.0},    {2, 2, 3, 3e38, 0.0},  {3, 3, 4, 1e-38, 0.0}};
  int32_t runs = 0;
  for (const CSetting& s : settings)
    for (bool sorted : {false, true}) {
      const auto rows = MarginRows(s.nvars, s.clusters, s.scale, sorted, static_cast<uint32_t>(s.k * 11 + s.nvars));
      const CRunResult reference = RunOnce(rows, s.k, s.outliers, 60, false, 1);
      runs += reference.outcome.passes;
      for (EAssignmentKernel kernel : kKernels) {
        CKernelChoice choice(kernel);
        for (int32_t threads : {1, 3})
          ExpectSameRun(RunOnce(rows, s.k, s.outliers, 60, true, threads), reference,
                        KernelName() + ", variables " + std::to_string(s.nvars) + ", k " +
                            std::to_string(s.k) + ", scale " + std::to_string(s.scale) +
                            (sorted ? ", sorted" : ", shuffled") + ", threads " +
                            std::to_string(threads));
      }
    }
  EXPECT_GT(runs, 3 * 14);  // the data keep the runs going for several passes
}

// Runs over several blocks of cases in sorted order, so that the cases that
// change groups sit in late blocks and the groups restart their sums from
// the running sums kept after earlier blocks.
TEST(MatrixPass, RunsOverManyBlocksMatchTheReference) {
  for (int32_t k : {3, 5}) {
    const int32_t n = 5200, nvars = 2;
    const std::vector<double> flat = GridRows(n, nvars, 60, static_cast<uint32_t>(k));
    std::vector<std::vector<double>> rows;
    for (int32_t i = 0; i < n; ++i)
      rows.emplace_back(flat.begin() + static_cast<ptrdiff_t>(i) * nvars,
                        flat.begin() + static_cast<ptrdiff_t>(i + 1) * nvars);
    std::sort(rows.begin(), rows.end());
    const CRunResult reference = RunOnce(rows, k, 0.0, 40, false, 1);
    EXPECT_GT(reference.outcome.passes, 3);
    for (EAssignmentKernel kernel : kKernels) {
      CKernelChoice choice(kernel);
      for (int32_t threads : {1, 3})
        ExpectSameRun(RunOnce(rows, k, 0.0, 40, true, threads), reference,
                      KernelName() + ", k " + std::to_string(k) + ", threads " + std::to_string(threads));
    }
  }
}

}  // namespace
