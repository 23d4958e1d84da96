// Team size from the CPUs the process may really use.  The OpenMP run-time counts the affinity
// mask only; a container or batch job limited by a cgroup CPU quota would otherwise start a
// thread per host core and have them throttled in turn at every barrier.
#include "main/fvthreads_mod.hpp"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fvthreads_mod {

namespace {

std::string first_line(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

int32_t affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(omp_get_num_procs(), 1);
  return std::max(CPU_COUNT(&set), 1);
}

// The tightest quota of the process's cgroup v2 group and its parents; 0 without one.
int32_t cgroup2_quota() {
  std::ifstream in("/proc/self/cgroup");
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) group = line.substr(3);
  }
  if (group.empty()) return 0;
  int32_t best = 0;
  for (std::string g = group;; g = g.substr(0, g.rfind('/'))) {
    const int32_t q = quota_cpus(first_line("/sys/fs/cgroup" + g + "/cpu.max"));
    if (q > 0) best = best == 0 ? q : std::min(best, q);
    if (g.empty() || g == "/") break;
    if (g.rfind('/') == std::string::npos) break;
  }
  return best;
}

int32_t cgroup1_quota() {
  for (const char* dir : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
    const std::string d(dir);
    const int32_t q = quota_cpus(first_line(d + "/cpu.cfs_quota_us"), first_line(d + "/cpu.cfs_period_us"));
    if (q > 0) return q;
  }
  return 0;
}

}  // namespace

int32_t quota_cpus(const std::string& quota, const std::string& period) {
  std::istringstream in(quota + " " + period);
  std::string q;
  double p = 0.0;
  if (!(in >> q) || q == "max" || !(in >> p) || p <= 0.0) return 0;
  char* end = nullptr;
  const double v = std::strtod(q.c_str(), &end);
  if (end == q.c_str() || v <= 0.0) return 0;
  return static_cast<int32_t>(std::max(1.0, std::ceil(v / p - 1e-9)));
}

int32_t usable_cpus() {
  int32_t n = affinity_cpus();
  for (const int32_t q : {cgroup2_quota(), cgroup1_quota()}) {
    if (q > 0) n = std::min(n, q);
  }
  return std::max(n, 1);
}

void set_default_team() {
  const char* set = std::getenv("OMP_NUM_THREADS");
  if (set != nullptr && *set != '\0') return;
  omp_set_num_threads(usable_cpus());
}

int32_t procs_running(const std::string& stat) {
  const std::string key = "\nprocs_running ";
  const size_t at = ("\n" + stat).find(key);
  if (at == std::string::npos) return -1;
  const long n = std::strtol(stat.c_str() + at + key.size() - 1, nullptr, 10);
  return n >= 0 && n < 1000000 ? static_cast<int32_t>(n) : -1;
}

int32_t others_running() {
  std::vector<int32_t> counts;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in("/proc/stat");
    std::stringstream text;
    text << in.rdbuf();
    const int32_t n = procs_running(text.str());
    if (n < 0) return -1;
    counts.push_back(n);
  }
  std::sort(counts.begin(), counts.end());
  // The calling thread is running while it reads.
  return std::max(counts[counts.size() / 2] - 1, 0);
}

int32_t starting_team(int32_t largest, int32_t others, int32_t online) {
  largest = std::max(largest, 1);
  if (others < 0 || online <= 0) return largest;
  return std::clamp(online - others, 1, largest);
}

}  // namespace fvthreads_mod
