/*
 * Pins down the storage rules of the vector and matrix containers: when a resize reuses memory,
 * what copies and moves leave behind, and how the smallest value is found. The allocation test
 * switches a process-wide allocator mode through a scope guard and expects the same message but a
 * different code in each mode. The last test fixes the numeric values of those codes.
 */
#include <gtest/gtest.h>

#include "foundation/matrix.h"
#include "foundation/vector.h"

namespace {

// Restores the throwing allocator however a test ends.
struct CAllocatorModeGuard {
  explicit CAllocatorModeGuard(EAllocatorMode mode) { SetAllocatorMode(mode); }
  ~CAllocatorModeGuard() { SetAllocatorMode(EAllocatorMode::kThrowing); }
};

TEST(VectorTest, ResizeWithinCapacityKeepsValuesBeyondItDiscardsThem) {
  TVector<double> v(3);
  v[0] = 1.5;
  v[1] = 2.5;
  v[2] = 3.5;
  // Shrinking changes only the size. The third element stays in storage, so growing back to 3
  // exposes 3.5 again.
  v.Resize(2);
  EXPECT_EQ(v.Size(), 2);
  EXPECT_EQ(v.Capacity(), 3);
  const double* storage = v.Data();
  v.Resize(3);
  EXPECT_EQ(v.Data(), storage);  // no allocation
  EXPECT_EQ(v[2], 3.5);

  // One past the capacity of 3 forces a new block, and the capacity becomes exactly 4, with no
  // spare room.
  v.Resize(4);
  EXPECT_EQ(v.Size(), 4);
  EXPECT_EQ(v.Capacity(), 4);
}

TEST(VectorTest, NonPositiveCountsAllocateNothing) {
  // A negative count acts as zero. Read as unsigned 32-bit, -1 would instead ask for 4294967295
  // elements.
  for (int32_t count : {0, -1, -100}) {
    TVector<double> v(count);
    EXPECT_EQ(v.Size(), 0) << count;
    EXPECT_EQ(v.Capacity(), 0) << count;
    EXPECT_EQ(v.Data(), nullptr) << count;
  }
}

TEST(VectorTest, CopiesAreDeepAndSelfAssignmentIsHarmless) {
  TVector<int32_t> a(2);
  a[0] = 7;
  a[1] = 8;
  TVector<int32_t> b(a);
  b[0] = 1;
  EXPECT_EQ(a[0], 7);
  const TVector<int32_t>& alias = a;
  // An assignment that released its own storage before copying would lose 7 and 8 here.
  a = alias;
  EXPECT_EQ(a.Size(), 2);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[1], 8);
}

// A filled vector holds its value everywhere; a moved matrix hands its
// storage over and leaves an empty, reusable one behind.
TEST(ContainersTest, FilledConstructionAndMatrixMoves) {
  TVector<int32_t> filled(3, -1);
  ASSERT_EQ(filled.Size(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(filled[i], -1);
  EXPECT_EQ(TVector<int32_t>(-2, 5).Size(), 0);
  filled.Fill(4);
  EXPECT_EQ(filled[2], 4);

  TMatrix<double> m;
  m.Resize(2, 3);
  m.Fill(0.5);
  const double* storage = m.Data();
  TMatrix<double> moved(std::move(m));
  EXPECT_EQ(moved.Data(), storage);
  EXPECT_EQ(moved.Rows(), 2);
  EXPECT_EQ(moved(1, 2), 0.5);
  EXPECT_EQ(m.Data(), nullptr);
  EXPECT_EQ(m.Rows(), 0);
  m.Resize(1, 1);
  m(0, 0) = 2.0;
  // Move assignment onto a matrix that already holds 2 x 3 elements must replace both its shape
  // and its contents.
  moved = std::move(m);
  EXPECT_EQ(moved.Rows(), 1);
  EXPECT_EQ(moved(0, 0), 2.0);
}

TEST(VectorTest, MinValueAndFirstMinIndex) {
  struct CExample {
    std::vector<double> values;
    double min;
    int32_t index;
  };
  // Ties go to the lowest index: in {4, -1, 0, -1} the minimum is at 1 and 3, and 1 is expected.
  const CExample cases[] = {
      {{3, 1, 1, 2}, 1, 1},
      {{5}, 5, 0},
      {{2, 2, 2}, 2, 0},
      {{4, -1, 0, -1}, -1, 1},
  };
  for (const CExample& c : cases) {
    TVector<double> v(static_cast<int32_t>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); ++i) v[static_cast<int32_t>(i)] = c.values[i];
    EXPECT_EQ(v.MinValue(), c.min);
    EXPECT_EQ(v.MinIndex(), c.index);
  }
}

TEST(MatrixTest, ResizeKeepsStorageAndRowMajorPositions) {
  TMatrix<int32_t> m;
  m.Resize(2, 3);
  for (int32_t i = 0; i < 6; ++i) m.Data()[i] = i;
  EXPECT_EQ(m(1, 0), 3);
  const int32_t* storage = m.Data();
  // Both shapes need 6 elements, so the block stays and only the indexing changes: (1, 1) was
  // position 1 * 3 + 1 = 4 and is now 1 * 2 + 1 = 3.
  m.Resize(3, 2);
  EXPECT_EQ(m.Data(), storage);
  EXPECT_EQ(m.Capacity(), 6);
  EXPECT_EQ(m(1, 1), 3);  // position 3 of the row-major array
}

TEST(MatrixTest, CopyIsDeep) {
  TMatrix<double> m;
  m.Resize(2, 2);
  m(0, 0) = 1;
  m(0, 1) = 2;
  m(1, 0) = 3;
  m(1, 1) = 4;
  TMatrix<double> c(m);
  c(1, 1) = 9;
  EXPECT_EQ(m(1, 1), 4);
  EXPECT_EQ(c.Rows(), 2);
  EXPECT_EQ(c(1, 0), 3);
}

// An oversized request fails with the container's message and a code that
// depends on how the allocator reports exhaustion; the container stays usable.
TEST(AllocationTest, OversizedRequestsFailCleanlyAndLeaveContainersUsable) {
  struct CExample {
    EAllocatorMode mode;
    int32_t code;
  };
  for (const CExample c : {CExample{EAllocatorMode::kThrowing, E_OUTOFMEMORY},
                       CExample{EAllocatorMode::kReturningNull, E_FAIL}}) {
    // Declared before the containers, so it is destroyed after them, and the mode is restored even
    // when FAIL returns early.
    CAllocatorModeGuard guard(c.mode);

    TVector<double> v(2);
    try {
      v.Resize(INT32_MAX);  // 16 GiB: beyond 32 bits of bytes
      FAIL() << "vector resize did not fail";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), L"Could not allocate buffer");
      EXPECT_EQ(e.Code(), c.code);
    }
    // The failed resize also gives up the two old elements, so the next Resize has to allocate
    // afresh.
    EXPECT_EQ(v.Size(), 0);
    EXPECT_EQ(v.Capacity(), 0);
    v.Resize(3);
    v[2] = 1.0;
    EXPECT_EQ(v.Size(), 3);

    try {
      TVector<double> big(INT32_MAX);
      FAIL() << "vector construction did not fail";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), L"Could not allocate buffer");
      EXPECT_EQ(e.Code(), c.code);
    }

    TMatrix<double> m;
    m.Resize(2, 2);
    try {
      // The product needs more than 32 bits. Wrapped, it would be 605032704 elements, a far
      // smaller request that might succeed with too little storage.
      m.Resize(70000, 70000);  // 4.9e9 elements
      FAIL() << "matrix resize did not fail";
    } catch (const CBasicException& e) {
      EXPECT_EQ(e.Message(), L"The requested amount of memory could not be allocated.");
      EXPECT_EQ(e.Code(), c.code);
    }
    EXPECT_EQ(m.Rows(), 0);
    m.Resize(1, 2);
    m(0, 1) = 5.0;
    EXPECT_EQ(m(0, 1), 5.0);
  }
}

TEST(ErrorCodesTest, ValuesMatchThePlatformCodes) {
  // The top bit of each code is set, so it is negative as a signed 32-bit value; the cast allows
  // comparison with the unsigned literal.
  EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
}

}  // namespace
