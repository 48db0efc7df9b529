#include "foundation/available_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

std::atomic<uint64_t> testingBytes{0};

#if defined(__linux__)
// The first number in the file at path, or 0 when it cannot be read or holds
// none ("max" for no limit).
uint64_t ReadNumber(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  unsigned long long value = 0;
  const bool read = std::fscanf(file, "%llu", &value) == 1;
  std::fclose(file);
  return read ? value : 0;
}

// limit less used, when limit is a real limit (not 0, not "unlimited").
uint64_t Remaining(uint64_t limit, uint64_t used) {
  if (limit == 0 || limit >= (uint64_t{1} << 62)) return UINT64_MAX;
  return limit > used ? limit - used : 0;
}

uint64_t SystemAvailable() {
  uint64_t available = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) available = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  // The control group (version 2, then version 1) as the process sees it.
  available = std::min(available, Remaining(ReadNumber("/sys/fs/cgroup/memory.max"),
                                            ReadNumber("/sys/fs/cgroup/memory.current")));
  available = std::min(available, Remaining(ReadNumber("/sys/fs/cgroup/memory/memory.limit_in_bytes"),
                                            ReadNumber("/sys/fs/cgroup/memory/memory.usage_in_bytes")));
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && pageSize > 0) {
    // The address space in use: the first field of /proc/self/statm, in pages.
    const uint64_t used = ReadNumber("/proc/self/statm") * static_cast<uint64_t>(pageSize);
    available = std::min(available, Remaining(static_cast<uint64_t>(limit.rlim_cur), used));
  }
  return available;
}
#elif defined(_WIN32)
// One question at a time: the system may answer from a cache of its own that
// a second thread's question is refilling (Wine's answered 0 now and then
// while k-means starts asked from several threads), and a reading of no
// memory at all is no reading.
uint64_t SystemAvailable() {
  static std::mutex asking;
  const std::lock_guard<std::mutex> lock(asking);
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof status);
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0 || status.ullAvailVirtual == 0) return UINT64_MAX;
  return std::min<uint64_t>(status.ullTotalPhys, status.ullAvailVirtual);
}
#else
uint64_t SystemAvailable() { return UINT64_MAX; }
#endif

}  // namespace

uint64_t AvailableMemoryBytes() {
  const uint64_t testing = testingBytes.load();
  return testing != 0 ? testing : SystemAvailable();
}

void SetAvailableMemoryForTesting(uint64_t bytes) { testingBytes.store(bytes); }
