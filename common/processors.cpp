#include "common/processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace kelva {

namespace {

// The file's words (blanks and line ends between them); none when it cannot be read.
std::vector<std::string> wordsOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool positiveWhole(const std::string& text, unsigned long long& value) {
  // 19 digits always fit in 64 bits.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value > 0;
}

// The processors a quota of CPU time per period allows, rounded up; 0 when either is not a
// positive whole number.
unsigned processorsForQuota(const std::string& quota, const std::string& period) {
  unsigned long long q = 0, p = 0;
  if (!positiveWhole(quota, q) || !positiveWhole(period, p)) return 0;
  const unsigned long long whole = q / p + (q % p != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<unsigned long long>(whole, UINT_MAX));
}

// 0 counts as no limit on either side.
unsigned tighter(unsigned a, unsigned b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

// The processors in the calling thread's affinity mask (new threads inherit it); the
// mask grows until the kernel's fits. The machine's count when it cannot be read.
unsigned affinityCount() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 22); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int error = errno;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return static_cast<unsigned>(count);
    if (error != EINVAL) break;
  }
  return std::thread::hardware_concurrency();
}

// "/a/b" gives "/a/b", "/a" and "/": a limit on any cgroup above also holds.
std::vector<std::string> selfAndAbove(std::string path) {
  std::vector<std::string> dirs;
  while (!path.empty() && path != "/") {
    dirs.push_back(path);
    path.erase(path.find_last_of('/'));
  }
  dirs.push_back("");
  return dirs;
}

unsigned cpuMaxLimit(const std::string& dir) {
  const std::vector<std::string> w = wordsOf(dir + "/cpu.max");
  return w.size() == 2 ? processorsForQuota(w[0], w[1]) : 0;
}

unsigned cfsQuotaLimit(const std::string& dir) {
  const std::vector<std::string> quota = wordsOf(dir + "/cpu.cfs_quota_us");
  const std::vector<std::string> period = wordsOf(dir + "/cpu.cfs_period_us");
  return quota.size() == 1 && period.size() == 1 ? processorsForQuota(quota[0], period[0]) : 0;
}

bool namesCpuController(const std::string& controllers) {
  std::istringstream list(controllers);
  for (std::string name; std::getline(list, name, ',');)
    if (name == "cpu") return true;
  return false;
}

}  // namespace

unsigned cgroupCpuLimit(const std::string& root) {
  std::string base = root;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string cgroups = base + "/sys/fs/cgroup";

  std::ifstream self(base + "/proc/self/cgroup");
  unsigned limit = 0;
  // Lines of "<id>:<controllers>:<path>": "0::<path>" is the unified (v2) hierarchy.
  for (std::string line; std::getline(self, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (id == "0" && controllers.empty()) {
      for (const std::string& dir : selfAndAbove(path)) limit = tighter(limit, cpuMaxLimit(cgroups + dir));
    } else if (namesCpuController(controllers)) {
      // The v1 cpu controller is mounted under one of these names, depending on the system.
      for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
        for (const std::string& dir : selfAndAbove(path))
          limit = tighter(limit, cfsQuotaLimit(cgroups + mount + dir));
    }
  }
  return limit;
}

unsigned usableProcessors(const std::string& root) {
  return std::max(1u, tighter(affinityCount(), cgroupCpuLimit(root)));
}

unsigned usableProcessors() { return usableProcessors("/"); }

}  // namespace kelva
