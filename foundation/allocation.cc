#include "foundation/allocation.h"

namespace {
EAllocatorMode g_mode = EAllocatorMode::kThrowing;
}

void SetAllocatorMode(EAllocatorMode mode) { g_mode = mode; }
EAllocatorMode GetAllocatorMode() { return g_mode; }
