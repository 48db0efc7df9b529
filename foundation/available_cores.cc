/*
 * Works out a usable core count by starting from the hardware's count, replacing it with the
 * affinity mask's count where that can be read, and on Linux lowering it to the tightest cgroup
 * CPU quota. The quota search reads the process's cgroup membership and passes each limit it finds
 * to one of the two parsers. A source that is absent or unreadable yields no value and leaves the
 * count as it was.
 */
#include "foundation/available_cores.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

std::optional<int32_t> CoresOfCfsQuota(int64_t quota, int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up: a quota of 150000 over a period of 100000 gives 2 cores, and 50000 gives 1.
  const int64_t cores = (quota + period - 1) / period;
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(cores, 1), INT32_MAX));
}

std::optional<int32_t> CoresOfCpuMax(const std::string& text) {
  std::istringstream in(text);
  std::string quota;
  int64_t period = 0;
  if (!(in >> quota >> period) || quota == "max") return std::nullopt;
  try {
    size_t used = 0;
    const long long value = std::stoll(quota, &used);
    // stoll stops at the first character it can't use, so a quota with trailing characters is
    // refused here.
    if (used != quota.size()) return std::nullopt;
    return CoresOfCfsQuota(value, period);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

#if defined(__linux__)
std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<int64_t> FileNumber(const std::string& path) {
  const std::optional<std::string> text = FileText(path);
  if (!text) return std::nullopt;
  try {
    // A v1 quota of -1 passes through as a number; CoresOfCfsQuota then turns it into no limit.
    return std::stoll(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The tightest CPU quota of the process's cgroup and its ancestors.
std::optional<int32_t> CgroupCores() {
  const std::optional<std::string> membership = FileText("/proc/self/cgroup");
  if (!membership) return std::nullopt;
  std::optional<int32_t> tightest;
  const auto take = [&](std::optional<int32_t> cores) {
    // An empty result never replaces a limit already found.
    if (cores && (!tightest || *cores < *tightest)) tightest = cores;
  };
  std::istringstream lines(*membership);
  std::string line;
  while (std::getline(lines, line)) {
    // "ID:CONTROLLERS:PATH"; cgroup v2 has the ID 0 and no controllers.
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    std::vector<std::string> roots;
    if (controllers.empty()) {
      roots.push_back("/sys/fs/cgroup");
    } else {
      std::istringstream names(controllers);
      std::string name;
      bool cpu = false;
      while (std::getline(names, name, ',')) cpu = cpu || name == "cpu";
      if (!cpu) continue;
      // The v1 controller may be mounted under its joined name, such as cpu,cpuacct, or under
      // plain cpu, so both are tried.
      roots = {"/sys/fs/cgroup/" + controllers, "/sys/fs/cgroup/cpu"};
    }
    // Climbs from the process's group to the root, because an ancestor's quota binds it too: /a/b
    // is followed by /a and then /.
    for (;;) {
      for (const std::string& root : roots) {
        const std::string dir = root + (path == "/" ? std::string() : path);
        if (controllers.empty()) {
          if (const std::optional<std::string> max = FileText(dir + "/cpu.max")) take(CoresOfCpuMax(*max));
        } else {
          const std::optional<int64_t> quota = FileNumber(dir + "/cpu.cfs_quota_us");
          const std::optional<int64_t> period = FileNumber(dir + "/cpu.cfs_period_us");
          if (quota && period) take(CoresOfCfsQuota(*quota, *period));
        }
      }
      if (path.empty() || path == "/") break;
      const size_t slash = path.rfind('/');
      // A slash at position 0 means the parent is the root, which is still visited before the loop
      // ends.
      path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
  }
  return tightest;
}
#endif

}  // namespace

int32_t AvailableCores() {
  const unsigned machine = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; that becomes 1.
  int32_t cores = machine >= 1 ? static_cast<int32_t>(machine) : 1;
#if defined(__linux__)
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int allowed = CPU_COUNT(&mask);
    if (allowed >= 1) cores = allowed;
  }
  if (const std::optional<int32_t> quota = CgroupCores()) cores = std::min(cores, *quota);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  // Each set bit in the mask is one permitted processor, so a mask of binary 1011 gives 3.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
    cores = static_cast<int32_t>(__builtin_popcountll(static_cast<unsigned long long>(process)));
#endif
  return std::max(cores, 1);
}
