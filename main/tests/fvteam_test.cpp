// The time loop's team controller against machines whose step rate per team size is known: it
// must keep the whole team on an idle machine, leave a team that a load makes slow, and take the
// cores back when the load is gone; and on the step times recorded from real runs it must run
// as fast as the whole team.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

#include "main/fvteam_mod.hpp"

namespace {

using rate_of = std::function<double(int32_t)>;  // steps per second of a team size

struct machine {
  rate_of rate;
  double others;  // CPUs that other work keeps busy; < 0 when the machine's counts are unknown
  int64_t output_every = 0;    // an output at every this many steps of the run (0: none) ...
  double output_seconds = 0.0;  // ... that adds this much to its step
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
    const int64_t done = steps_with(n).first;
    int64_t steps = 0;
    double seconds = 0.0, slowest = 0.0;
    // A fixed team runs the whole loop as one segment: stand for it with pieces of the same length.
    do {
      ++steps;
      const bool output = m.output_every > 0 && (done + steps) % m.output_every == 0;
      const double t = 1.0 / r + (output ? m.output_seconds : 0.0);
      seconds += t;
      slowest = std::max(slowest, t);
    } while (!team.segment_over(steps, seconds, slowest) &&
             seconds <= fvteam_mod::team_control::segment_seconds);
    team.record({steps, seconds, slowest, m.others});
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
// An idle machine and a model ten times as large: a few steps per segment.
double idle_large(int32_t n) { return 0.1 * idle(n); }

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
    int64_t output_every = 0;     // steps between outputs ...
    double output_seconds = 0.1;  // ... of this many seconds (half a segment)
    int settle = 20;              // segments to settle (4 s)
  } rows[] = {
      {"loaded, starting with the whole team", loaded, 7.0, 8, 1},
      {"loaded, started where the load allows", loaded, 7.0, 1, 1},
      {"half loaded", half_loaded, 4.0, 8, 4},
      {"half loaded, started too small", half_loaded, 4.0, 1, 4},
      {"loaded, counts unknown", loaded, -1.0, 8, 1},
      {"half loaded, counts unknown", half_loaded, -1.0, 1, 4},
      {"loaded, outputs", loaded, 7.0, 8, 1, 20},
      {"half loaded, started too small, outputs", half_loaded, 4.0, 1, 4, 40},
      {"half loaded, counts unknown, outputs", half_loaded, -1.0, 8, 4, 40},
      // A trial whose first step carries the output goes on.
      {"idle, counts unknown, started small, large outputs", idle_large, -1.0, 1, 8, 7, 0.2, 60},
  };
  for (const row& r : rows) {
    fvteam_mod::team_control team(8, r.start, true, 8);
    const machine busy{r.rate, r.others, r.output_every, r.output_seconds};
    share_of(team, busy, r.settle, r.best);
    EXPECT_GT(share_of(team, busy, 25, r.best), 0.8) << r.machine;  // the next 5 s
    EXPECT_GT(share_of(team, busy, 500, r.best), 0.9) << r.machine;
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

// A real run: the dam break of 360,000 quadrilaterals at first order (bench/gen_dambreak.py),
// writing NetCDF and DATV maps of depth and velocity every 0.8 s of model time (every 9 steps),
// with a fixed team of four threads at real-time priority on four CPUs of a shared machine.  The
// wall time of each of its 117 steps [ms]: the first carries the first touches of the arrays, and
// each output adds some 220 ms, about one segment of four-thread steps.
constexpr double dambreak_step_ms[] = {
    355.5, 65.8, 42.7, 42.6, 45.2, 50.1, 42.4, 43.3, 40.0, 268.6, 48.2, 45.7,
    45.9, 41.4, 44.1, 43.5, 44.1, 44.7, 315.5, 45.2, 43.7, 45.3, 43.1, 43.4,
    43.5, 41.8, 40.8, 261.7, 38.3, 41.1, 42.9, 55.5, 49.6, 45.3, 39.1, 43.7,
    271.1, 44.6, 43.3, 45.7, 43.6, 44.7, 40.9, 43.6, 42.2, 262.8, 40.3, 43.1,
    43.2, 38.2, 44.8, 42.1, 40.6, 42.4, 264.3, 43.4, 42.6, 66.7, 50.6, 40.4,
    44.2, 55.0, 46.7, 283.6, 49.1, 45.2, 44.8, 43.8, 44.0, 45.9, 46.3, 41.1,
    293.6, 51.0, 47.1, 47.6, 46.2, 45.5, 45.5, 44.3, 44.0, 289.8, 50.4, 42.8,
    45.5, 44.1, 41.9, 38.2, 38.0, 51.9, 276.4, 46.0, 48.1, 49.6, 38.5, 44.9,
    49.8, 45.4, 46.8, 256.5, 42.7, 38.6, 41.7, 38.2, 41.1, 40.6, 40.4, 36.8,
    249.1, 37.0, 38.5, 37.8, 37.9, 38.5, 41.6, 42.1, 37.7,
};
// The median step of the same model with fixed teams of one, two and four threads [ms].
double median_step_ms(int32_t n) { return n == 1 ? 167.9 : n == 2 ? 89.09 : 44.11; }

// Replays the recorded run with the controller choosing the team of each segment: a step of n
// threads costs that team's median step plus what the recorded step took beyond the four-thread
// median (its one-off part, written by one thread, costs every team alike).  The steps after the
// first are taken from `phase` on, round to the start, so that the outputs fall at every place
// within the segments.  Returns the wall seconds of the replayed run.
double replay(fvteam_mod::team_control& team, size_t phase, double others) {
  const size_t n = std::size(dambreak_step_ms);
  double wall = 0.0;
  for (size_t k = 0; k < n;) {
    const int32_t size = team.size();
    int64_t steps = 0;
    double seconds = 0.0, slowest = 0.0;
    while (k < n) {
      const double ms = dambreak_step_ms[k == 0 ? 0 : 1 + (k - 1 + phase) % (n - 1)];
      const double t = 1.0e-3 * (ms - median_step_ms(4) + median_step_ms(size));
      seconds += t;
      slowest = std::max(slowest, t);
      ++k;
      if (team.segment_over(++steps, seconds, slowest)) break;
    }
    wall += seconds;
    team.record({steps, seconds, slowest, others});
  }
  return wall;
}

TEST(TeamControl, ARecordedRunWithOutputsRunsAsFastAsTheWholeTeam) {
  double fixed = 0.0;
  for (const double ms : dambreak_step_ms) fixed += 1.0e-3 * ms;
  for (size_t phase = 0; phase + 1 < std::size(dambreak_step_ms); ++phase) {
    // Quiet: the whole team throughout.
    fvteam_mod::team_control quiet(4, 4, true, 4);
    EXPECT_NEAR(replay(quiet, phase, 0.0), fixed, 1e-9) << "phase " << phase;
    EXPECT_FALSE(quiet.changed()) << "phase " << phase;
    // Without the machine's counts: the trials must not take a segment that carried an output or
    // the first touches for the pace of the whole team.
    fvteam_mod::team_control blind(4, 4, true, 4);
    const double wall = replay(blind, phase, -1.0);
    EXPECT_LT(wall, 1.05 * fixed) << "phase " << phase << ": " << blind.summary();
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
