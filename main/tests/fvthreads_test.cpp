// The default team: a cgroup CPU quota as the kernel writes it, and the CPUs of the affinity mask
// that a run started under taskset gets.
#include <gtest/gtest.h>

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
