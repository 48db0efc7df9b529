#pragma once
// A hint to the system for a large block of memory that is read in strides
// across all of it (a distance matrix's columns): back it with large pages
// where the system can, so that each access does not also cost an address
// translation of its own. Linux: transparent huge pages by madvise, on the
// whole 2 MiB pages inside the block; elsewhere nothing. The memory and its
// contents are the same either way, and a refusal changes nothing.
#include <cstddef>

// REQUIRES: [data, data + bytes) is one allocation not yet touched (the hint
// applies to pages first touched after it).
void AdviseLargePages(void* data, size_t bytes);
