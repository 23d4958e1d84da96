// The program's OpenMP defaults: how many threads a run takes and how long a waiting thread
// spins, unless the user's environment says otherwise.
#pragma once

#include <cstdint>
#include <string>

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
/// Runnable threads of other processes on the machine now (the kernel's count of running tasks,
/// the median of a few samples over some 20 ms, less the caller); -1 when it cannot be read.
int32_t others_running();
/// The team a time loop of at most `largest` threads starts with: the CPUs that the other running
/// work leaves free, at least 1 (`largest` when that work cannot be counted).
int32_t starting_team(int32_t largest, int32_t others, int32_t online);
/// The "procs_running" count of a /proc/stat text; -1 without one.
int32_t procs_running(const std::string& stat);

}  // namespace fvthreads_mod
