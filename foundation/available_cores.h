#pragma once
// The number of cores the process may run on: the cores of its CPU affinity
// mask (taskset, a container's cpuset), no more than its cgroup's CPU quota
// allows (rounded up), at least 1. This is what a thread setting of 0 ("every
// core") stands for. A corner of the engine folders that asks the operating
// system: Linux (affinity and cgroup quota) and Windows (affinity: a process
// sees at most its processor group's 64).
#include <cstdint>
#include <optional>
#include <string>

int32_t AvailableCores();

// The cores that a cgroup CPU limit allows, rounded up: from a cgroup v2
// cpu.max text ("QUOTA PERIOD", or "max PERIOD" for none), or from cgroup v1's
// quota and period in microseconds (a negative quota for none). Nothing when
// the text sets no limit or is not understood.
std::optional<int32_t> CoresOfCpuMax(const std::string& text);
std::optional<int32_t> CoresOfCfsQuota(int64_t quota, int64_t period);
