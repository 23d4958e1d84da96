// The default team: a cgroup CPU quota as the kernel writes it, the CPUs of the affinity mask
// that a run started under taskset gets, and the counts of the other work on the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "main/fvthreads_mod.hpp"
#include "main/tests/e2e_fixture.hpp"

namespace {

TEST(DefaultTeam, ACgroupQuotaCountsTheCpusItAllowsRoundedUp) {
  struct row {
    const char *quota, *period;
    int32_t cpus;
  } rows[] = {
      {"max 100000", "", 0},         // cgroup v2, no limit
      {"200000 100000", "", 2},      // two CPUs
      {"150000 100000", "", 2},      // one and a half: both CPUs are used part of the time
      {"50000 100000", "", 1},       // half a CPU still runs one thread
      {"-1", "100000", 0},           // cgroup v1, no limit
      {"400000", "100000", 4},       // cgroup v1, four CPUs
      {"", "", 0},                   // no such file
      {"garbage 100000", "", 0},
  };
  for (const row& r : rows) EXPECT_EQ(fvthreads_mod::quota_cpus(r.quota, r.period), r.cpus) << r.quota;
}

TEST(DefaultTeam, TheLoopStartsWithTheCpusTheOtherRunningWorkLeavesFree) {
  // /proc/stat as the kernel writes it (cpu lines first, procs_running near the end).
  EXPECT_EQ(fvthreads_mod::procs_running("cpu  1 2 3\nctxt 99\nprocs_running 9\nprocs_blocked 0\n"), 9);
  EXPECT_EQ(fvthreads_mod::procs_running("procs_running 3\n"), 3);
  EXPECT_EQ(fvthreads_mod::procs_running("cpu  1 2 3\nprocs_blocked 0\n"), -1);
  EXPECT_EQ(fvthreads_mod::procs_running(""), -1);
  struct row {
    int32_t largest, others, online, start;
  } rows[] = {
      {8, 0, 8, 8},    // idle
      {8, 4, 8, 4},    // four busy processes
      {8, 8, 8, 1},    // as many as cores: one thread still runs
      {8, 20, 8, 1},
      {2, 10, 64, 2},  // a quota of two on a large host with room
      {8, -1, 8, 8},   // the count could not be read: the whole team
  };
  for (const row& r : rows)
    EXPECT_EQ(fvthreads_mod::starting_team(r.largest, r.others, r.online), r.start)
        << r.largest << " " << r.others << " " << r.online;
  const int32_t n = fvthreads_mod::others_running();
  EXPECT_GE(n, 0) << "this machine has /proc/stat";
}

TEST(DefaultTeam, TheProgramsOwnRunningThreadsAreNotOtherWork) {
  // Task stat lines as the kernel writes them; a thread's name may hold blanks and parentheses.
  EXPECT_EQ(fvthreads_mod::task_state("4711 (ravlenfv) R 1 4711 4711 0 -1 4194368 1234"), 'R');
  EXPECT_EQ(fvthreads_mod::task_state("4712 (a (b) c) S 1 4711"), 'S');
  EXPECT_EQ(fvthreads_mod::task_state("4712 (ravlenfv"), '?');
  EXPECT_EQ(fvthreads_mod::task_state(""), '?');
  // Threads that spin are running or waiting for a CPU, whatever the machine's load, and the count
  // of other work leaves them out (as it leaves out a team's threads that still spin after a
  // parallel region, or all of them under OMP_WAIT_POLICY=ACTIVE).
  constexpr int spinning = 12;
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
  for (int k = 0; k < spinning; ++k) {
    spinners.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The other work may change while it is counted (half the spinning threads of room), and on a
  // loaded machine it may change by more: one of a few tries must see the count leave ours out.
  int32_t own = 0, all = 0, others = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    own = fvthreads_mod::own_running();
    all = fvthreads_mod::procs_running(testutil::read_file("/proc/stat"));
    others = fvthreads_mod::others_running();
    if (own >= spinning + 1 && all >= spinning + 1 && others <= all - spinning - 1 + spinning / 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop = true;
  for (std::thread& t : spinners) t.join();
  EXPECT_GE(own, spinning + 1);
  ASSERT_GE(all, spinning + 1);
  EXPECT_LE(others, all - spinning - 1 + spinning / 2) << all << " running, " << own << " of them ours";
}

TEST(DefaultTeam, BusyTimeCountsTheCpusOfTheMaskAndTheirWorkButNotIdleIoWaitOrSteal) {
  // /proc/stat of a virtual machine whose CPU 2 is offline: user nice system idle iowait irq
  // softirq steal guest guest_nice (guest time is already in user time; steal is the host's).
  const std::string stat =
      "cpu  400 8 120 9000 50 4 6 10 30 0\n"
      "cpu0 100 2 30 2000 10 1 1 5 10 0\n"
      "cpu1 200 4 60 3000 20 2 3 5 20 0\n"
      "cpu3 100 2 30 4000 20 1 2 0 0 0\n"
      "intr 12345 0 0\nctxt 999\nprocs_running 3\n";
  EXPECT_EQ(fvthreads_mod::busy_ticks(stat, {0}), 100 + 2 + 30 + 1 + 1);
  EXPECT_EQ(fvthreads_mod::busy_ticks(stat, {0, 1, 3}), 134 + 269 + 135);
  EXPECT_EQ(fvthreads_mod::busy_ticks(stat, {0, 2}), -1);
  // A kernel that writes only the first four fields.
  EXPECT_EQ(fvthreads_mod::busy_ticks("cpu0 7 1 2 90\n", {0}), 10);
  EXPECT_EQ(fvthreads_mod::busy_ticks("", {0}), -1);
}

TEST(DefaultTeam, ARunWithoutOmpNumThreadsTakesTheCpusOfItsAffinityMask) {
  if (e2e::shell("command -v taskset > /dev/null", nullptr) != 0) GTEST_SKIP() << "taskset not found";
  if (fvthreads_mod::usable_cpus() < 2) GTEST_SKIP() << "fewer than two CPUs";
  e2e::model m;
  e2e::write_channel(m, "run.fvc", "");
  std::string out;
  const int st = e2e::shell("cd '" + m.dir() + "' && env -u OMP_NUM_THREADS OMP_WAIT_POLICY=PASSIVE taskset -c 0,1 '" RAVLENFV_EXE
                            "' run.fvc < /dev/null",
                            &out);
  ASSERT_EQ(st, 0) << out;
  EXPECT_NE(out.find("Number of OpenMP threads=2\n"), std::string::npos) << out;
}

}  // namespace
