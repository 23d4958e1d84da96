// The program's OpenMP defaults: how many threads a run takes and how long a waiting thread
// spins, unless the user's environment says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fvthreads_mod {

/// CPUs the process may use: those of its affinity mask, fewer when a cgroup CPU quota (cgroup v2
/// cpu.max of the process's group or a parent, or cgroup v1 cfs quota) allows less, at least 1.
int32_t usable_cpus();
/// The CPU quota of the cgroup file text ("max 100000", "150000 100000"; cgroup v1: quota and
/// period in microseconds, quota -1 for none) in CPUs, rounded up; 0 without a quota.
int32_t quota_cpus(const std::string& quota, const std::string& period = "");
/// Sets the team size to usable_cpus() when OMP_NUM_THREADS is not set.  Called before the first
/// parallel region.
void set_default_team();
/// Runnable threads of other processes on the machine now (the kernel's count of running tasks
/// less this process's own running threads, the median of a few samples over some 20 ms); -1 when
/// it cannot be read.
int32_t others_running();
/// Threads of this process that are running or waiting for a CPU now (the caller among them).
int32_t own_running();
/// The state letter of a /proc/<pid>/task/<tid>/stat text ('R' running or runnable, 'S' asleep, ...);
/// '?' without one.
char task_state(const std::string& stat);
/// The team a time loop of at most `largest` threads starts with: the CPUs that the other running
/// work leaves free, at least 1 (`largest` when that work cannot be counted).
int32_t starting_team(int32_t largest, int32_t others, int32_t online);
/// The "procs_running" count of a /proc/stat text; -1 without one.
int32_t procs_running(const std::string& stat);
/// The ticks that the CPUs `cpus` have spent busy on this machine's work (user, nice, system, irq
/// and softirq: not idle, I/O wait or a virtual machine's steal time) in a /proc/stat text; -1
/// when a CPU's line is missing.
int64_t busy_ticks(const std::string& stat, const std::vector<int32_t>& cpus);

/// How many CPUs, on average, work other than this process kept busy between two readings: the
/// busy time of the CPUs the process may run on, less the process's own CPU time.  A whole-interval
/// average, so an instant when the team's own threads spin or another task passes does not count.
class others_meter {
 public:
  /// The first reading.
  others_meter();
  /// CPUs the process may run on.
  int32_t cpus() const { return static_cast<int32_t>(cpus_.size()); }
  /// Busy CPUs of other work since the last reading (or the first), which this call replaces;
  /// -1 when the machine's counts cannot be read or less than `shortest_span` has passed (the
  /// reading then stays for the next call).
  double others();
  static constexpr double shortest_span = 0.04;  // [s]

 private:
  std::vector<int32_t> cpus_;
  double ticks_per_second_;
  int64_t busy_ = -1;
  double own_ = 0.0, wall_ = 0.0;
};

}  // namespace fvthreads_mod
