#pragma once
// How many processors this process may run on, for sizing worker pools. The
// machine's count (std::thread::hardware_concurrency) is wrong wherever the
// process is pinned (taskset, a container's CPU set, a render node's affinity)
// or its cgroup caps its CPU time: threads beyond that only queue up.
#include <string>

namespace kelva {

// The processors in this process's affinity mask, lowered to its cgroup's CPU
// limit when one is set; at least 1.
unsigned usableProcessors();

// The same, with the cgroup files read below `root` ("/" on a real system).
unsigned usableProcessors(const std::string& root);

// Whole processors the CPU limit of this process's cgroup allows, rounded up,
// the tightest of its own cgroup and the ones above it: cgroup v2 cpu.max
// ("<quota> <period>", or "max <period>" for none), else cgroup v1
// cpu.cfs_quota_us over cpu.cfs_period_us (a quota of -1 for none). The cgroup
// comes from <root>/proc/self/cgroup, its files from <root>/sys/fs/cgroup.
// 0 when no limit is set; a file that cannot be read or parsed counts as none.
unsigned cgroupCpuLimit(const std::string& root);

}  // namespace kelva
