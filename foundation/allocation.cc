#include "foundation/allocation.h"

#include <atomic>

namespace {
// Atomic so that estimations on several threads may read it while a test
// switches it; relaxed, since it orders nothing else.
std::atomic<EAllocatorMode> g_mode{EAllocatorMode::kThrowing};
}  // namespace

void SetAllocatorMode(EAllocatorMode mode) { g_mode.store(mode, std::memory_order_relaxed); }
EAllocatorMode GetAllocatorMode() { return g_mode.load(std::memory_order_relaxed); }
