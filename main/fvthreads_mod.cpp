// Team size from the CPUs the process may really use.  The OpenMP run-time counts the affinity
// mask only; a container or batch job limited by a cgroup CPU quota would otherwise start a
// thread per host core and have them throttled in turn at every barrier.
#include "main/fvthreads_mod.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <omp.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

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

// The whole text of a file of /proc (their sizes are not known beforehand); empty when unreadable.
std::string proc_text(const std::string& file) {
  std::string text;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

std::vector<int32_t> affinity_list() {
  std::vector<int32_t> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int32_t c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
  }
  return cpus;
}

double process_cpu_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + 1.0e-9 * static_cast<double>(ts.tv_nsec);
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

char task_state(const std::string& stat) {
  // "tid (name) S ...": the name may hold blanks and parentheses, so the state follows the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 1] != ' ') return '?';
  return stat[close + 2];
}

int32_t own_running() {
  int32_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 1;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    if (task_state(proc_text(std::string("/proc/self/task/") + e->d_name + "/stat")) == 'R') ++n;
  }
  closedir(dir);
  return std::max(n, 1);  // the caller runs while it counts
}

int32_t others_running() {
  std::vector<int32_t> counts;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int32_t n = procs_running(proc_text("/proc/stat"));
    if (n < 0) return -1;
    // The program's own threads are not other work: the caller, and the team's threads while they
    // still spin after a parallel region or run a task of the set-up.
    counts.push_back(std::max(n - own_running(), 0));
  }
  std::sort(counts.begin(), counts.end());
  return counts[counts.size() / 2];
}

int64_t busy_ticks(const std::string& stat, const std::vector<int32_t>& cpus) {
  std::vector<int64_t> busy;  // by CPU number, -1 for a CPU without a line
  std::istringstream in(stat);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream f(line.substr(3));
    // Steal time (a virtual machine's CPU taken by the host) is not work on this machine.
    int64_t id = 0, user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    if (!(f >> id >> user >> nice >> system >> idle)) continue;
    f >> iowait >> irq >> softirq;  // older kernels stop earlier
    if (id < 0 || id >= CPU_SETSIZE) continue;
    if (static_cast<int64_t>(busy.size()) <= id) busy.resize(static_cast<size_t>(id) + 1, -1);
    busy[static_cast<size_t>(id)] = user + nice + system + irq + softirq;
  }
  int64_t sum = 0;
  for (const int32_t c : cpus) {
    if (c < 0 || c >= static_cast<int32_t>(busy.size()) || busy[static_cast<size_t>(c)] < 0) return -1;
    sum += busy[static_cast<size_t>(c)];
  }
  return sum;
}

others_meter::others_meter() : cpus_(affinity_list()), ticks_per_second_(static_cast<double>(sysconf(_SC_CLK_TCK))) {
  if (cpus_.empty() || !(ticks_per_second_ > 0.0)) return;
  busy_ = busy_ticks(proc_text("/proc/stat"), cpus_);
  own_ = process_cpu_seconds();
  wall_ = wall_seconds();
}

double others_meter::others() {
  if (busy_ < 0) return -1.0;
  const double wall = wall_seconds();
  // The kernel counts busy time in ticks (10 ms): a shorter interval says nothing, so it is left to
  // the next reading.
  if (wall - wall_ < shortest_span) return -1.0;
  const int64_t busy = busy_ticks(proc_text("/proc/stat"), cpus_);
  const double own = process_cpu_seconds();
  if (busy < 0) {
    busy_ = -1;
    return -1.0;
  }
  const double used = static_cast<double>(busy - busy_) / ticks_per_second_ - (own - own_);
  const double span = wall - wall_;
  busy_ = busy;
  own_ = own;
  wall_ = wall;
  return std::max(used / span, 0.0);
}

int32_t starting_team(int32_t largest, int32_t others, int32_t online) {
  largest = std::max(largest, 1);
  if (others < 0 || online <= 0) return largest;
  return std::clamp(online - others, 1, largest);
}

}  // namespace fvthreads_mod
