// The time loop's team controller against machines whose step rate per team size is known: it
// must keep the whole team on an idle machine, leave a team that a load makes slow, and take the
// cores back when the load is gone.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "main/fvteam_mod.hpp"

namespace {

using rate_of = std::function<double(int32_t)>;  // steps per second of a team size

// Runs `segments` segments on a machine of the given rates, each step at a time until the controller
// ends the segment, and returns the share of their steps run with `n` threads.
double share_of(fvteam_mod::team_control& team, const rate_of& rate, int segments, int32_t n) {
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
    const double r = rate(team.size());
    int64_t steps = 0;
    // A fixed team runs the whole loop as one segment: stand for it with pieces of the same length.
    do ++steps;
    while (!team.segment_over(steps, static_cast<double>(steps) / r) &&
           static_cast<double>(steps) / r <= fvteam_mod::team_control::segment_seconds);
    team.record(steps, static_cast<double>(steps) / r);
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

TEST(TeamControl, KeepsTheWholeTeamOnAnIdleMachineAndTriesLessRarely) {
  fvteam_mod::team_control team(8, 8, true);
  EXPECT_GT(share_of(team, idle, 2000, 8), 0.99);  // about 400 s of run
  EXPECT_FALSE(team.changed() && team.size() != 8);
}

TEST(TeamControl, LeavesATeamThatALoadMakesSlowAndComesBackWhenTheLoadGoes) {
  struct row {
    const char* machine;
    rate_of rate;
    int32_t start, best;
  } rows[] = {
      {"loaded, starting with the whole team", loaded, 8, 1},
      {"loaded, started where the load allows", loaded, 1, 1},
      {"half loaded", half_loaded, 8, 4},
      {"half loaded, started too small", half_loaded, 1, 4},
  };
  for (const row& r : rows) {
    fvteam_mod::team_control team(8, r.start, true);
    share_of(team, r.rate, 20, r.best);  // 4 s to settle
    EXPECT_EQ(team.size(), r.best) << r.machine;
    EXPECT_GT(share_of(team, r.rate, 500, r.best), 0.9) << r.machine;
    // The load goes: the team grows back to the whole machine within some 30 s.
    share_of(team, idle, 150, 8);
    EXPECT_EQ(team.size(), 8) << r.machine;
    EXPECT_TRUE(team.changed());
  }
}

TEST(TeamControl, AFixedTeamNeverChanges) {
  fvteam_mod::team_control team(8, 2, false);
  EXPECT_EQ(share_of(team, loaded, 100, 8), 1.0);
  EXPECT_FALSE(team.changed());
  fvteam_mod::team_control one(1, 1, true);
  EXPECT_FALSE(one.adaptive());
  EXPECT_EQ(share_of(one, loaded, 100, 1), 1.0);
}

}  // namespace
