#pragma once
// Storage allocation for TVector and TMatrix, with the two ways an allocator can
// report exhaustion: raising std::bad_alloc (the default) or returning null.
// Tests switch between them to exercise both failure paths.
#include <cstddef>
#include <cstdint>
#include <new>

enum class EAllocatorMode { kThrowing, kReturningNull };

// The mode used by every later container allocation (process-wide; tests only).
void SetAllocatorMode(EAllocatorMode mode);
EAllocatorMode GetAllocatorMode();

// True when count elements of elementSize bytes need more than 32 bits of bytes.
inline bool ByteSizeExceeds32Bits(int64_t count, size_t elementSize) {
  return static_cast<uint64_t>(count) > UINT32_MAX / elementSize;
}

// Allocates count default-constructed elements. Returns null or raises
// std::bad_alloc when storage cannot be had, according to the mode; a byte size
// beyond 32 bits counts as exhaustion without asking the system.
template <typename T>
T* AllocateElements(int32_t count) {
  const bool throwing = GetAllocatorMode() == EAllocatorMode::kThrowing;
  if (ByteSizeExceeds32Bits(count, sizeof(T))) {
    if (throwing) throw std::bad_alloc();
    return nullptr;
  }
  if (throwing) return new T[count];
  return new (std::nothrow) T[count];
}
