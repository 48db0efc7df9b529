#pragma once
// The memory this process may still take, for the engines' checks before a
// large allocation (the hierarchical distance matrix): the smallest of the
// physical memory, the control group's limit less its usage, and the address
// space limit (RLIMIT_AS) less the address space in use, as far as the
// system tells them. This is the engines' one platform corner: the system
// calls are confined to available_memory.cc, one branch for Linux and one
// for Windows.
#include <cstdint>

// The bytes available; UINT64_MAX when the system tells nothing.
uint64_t AvailableMemoryBytes();

// For tests: while bytes is not 0, AvailableMemoryBytes answers it instead of
// asking the system. Not for use while estimations run on other threads.
void SetAvailableMemoryForTesting(uint64_t bytes);
