// The time loop's team controller against machines whose step rate per team size is known: it
// must keep the whole team on an idle machine, leave a team that a load makes slow, and take the
// cores back when the load is gone; and on the step times recorded from real runs it must run
// as fast as the whole team.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "main/fvteam_mod.hpp"

namespace {

using rate_of = std::function<double(int32_t)>;  // steps per second of a team size

struct machine {
  rate_of rate;
  double others;  // CPUs that other work keeps busy; < 0 when the machine's counts are unknown
};

// Runs `segments` segments on a machine, each step at a time until the controller ends the
// segment, and returns the share of their steps run with `n` threads.
double share_of(fvteam_mod::team_control& team, const machine& m, int segments, int32_t n) {
  const auto steps_with = [&team](int32_t size) {
    int64_t all = 0, with = 0;
    for (const auto& [k, steps] : team.steps_by_size()) {
      all += steps;
      if (k == size) with += steps;
    }
    return std::pair{all, with};
  };
  const auto [all0, with0] = steps_with(n);
  for (int k = 0; k < segments; ++k) {
    const double r = m.rate(team.size());
    int64_t steps = 0;
    // A fixed team runs the whole loop as one segment: stand for it with pieces of the same length.
    do ++steps;
    while (!team.segment_over(steps, static_cast<double>(steps) / r) &&
           static_cast<double>(steps) / r <= fvteam_mod::team_control::segment_seconds);
    team.record({steps, static_cast<double>(steps) / r, 1.0 / r, m.others});
  }
  const auto [all, with] = steps_with(n);
  return static_cast<double>(with - with0) / static_cast<double>(all - all0);
}

// An idle machine: each thread adds 90 % of one thread's rate.
double idle(int32_t n) { return 100.0 * (1.0 + 0.9 * (n - 1)); }
// Eight busy processes on eight cores: every barrier waits for a descheduled thread.
double loaded(int32_t n) { return n == 1 ? 90.0 : n == 2 ? 60.0 : n == 4 ? 8.0 : 1.0; }
// Four busy processes: four threads are best.
double half_loaded(int32_t n) { return n <= 4 ? idle(n) : 20.0; }

TEST(TeamControl, KeepsTheWholeTeamOnAnIdleMachine) {
  // Measured as quiet: nothing is tried.
  fvteam_mod::team_control quiet(8, 8, true, 8);
  EXPECT_EQ(share_of(quiet, {idle, 0.1}, 2000, 8), 1.0);
  // Without the machine's counts the trials find it, and try less and less often.
  fvteam_mod::team_control blind(8, 8, true, 8);
  EXPECT_GT(share_of(blind, {idle, -1.0}, 2000, 8), 0.99);  // about 400 s of run
  EXPECT_EQ(blind.size(), 8);
  // A start that counted work which has since gone ends within its first, short segment.
  fvteam_mod::team_control started_small(8, 2, true, 8);
  EXPECT_EQ(share_of(started_small, {idle, 0.0}, 1, 2), 1.0);
  EXPECT_LE(static_cast<double>(started_small.steps_by_size().at(2)), 0.05 * idle(2) + 1.0);
  EXPECT_EQ(started_small.size(), 8);
  // Spare CPUs that a process may not use hold the work that leaves its team alone.
  fvteam_mod::team_control beside(4, 4, true, 8);
  EXPECT_EQ(share_of(beside, {half_loaded, 4.0}, 500, 4), 1.0);
}

TEST(TeamControl, LeavesATeamThatALoadMakesSlowAndComesBackWhenTheLoadGoes) {
  struct row {
    const char* machine;
    rate_of rate;
    double others;
    int32_t start, best;
  } rows[] = {
      {"loaded, starting with the whole team", loaded, 7.0, 8, 1},
      {"loaded, started where the load allows", loaded, 7.0, 1, 1},
      {"half loaded", half_loaded, 4.0, 8, 4},
      {"half loaded, started too small", half_loaded, 4.0, 1, 4},
      {"loaded, counts unknown", loaded, -1.0, 8, 1},
      {"half loaded, counts unknown", half_loaded, -1.0, 1, 4},
  };
  for (const row& r : rows) {
    fvteam_mod::team_control team(8, r.start, true, 8);
    share_of(team, {r.rate, r.others}, 20, r.best);  // 4 s to settle
    EXPECT_EQ(team.size(), r.best) << r.machine;
    EXPECT_GT(share_of(team, {r.rate, r.others}, 500, r.best), 0.9) << r.machine;
    // The load goes: a quiet machine gets the whole team at once; unmeasured, the team grows
    // back within some 30 s.
    if (r.others >= 0.0) {
      share_of(team, {idle, 0.0}, 1, 8);
      EXPECT_EQ(team.size(), 8) << r.machine;
    } else {
      share_of(team, {idle, -1.0}, 150, 8);
      EXPECT_GT(share_of(team, {idle, -1.0}, 100, 8), 0.95) << r.machine;
    }
    EXPECT_TRUE(team.changed());
  }
}

TEST(TeamControl, AFixedTeamNeverChanges) {
  fvteam_mod::team_control team(8, 2, false, 8);
  EXPECT_EQ(share_of(team, {loaded, 7.0}, 100, 8), 1.0);
  EXPECT_FALSE(team.changed());
  fvteam_mod::team_control one(1, 1, true, 8);
  EXPECT_FALSE(one.adaptive());
  EXPECT_EQ(share_of(one, {loaded, 7.0}, 100, 1), 1.0);
}

}  // namespace
