// Output scheduling: the first output time, the due test and the writes of a run's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

using fvout_type::fvout;

class Schedule : public outtest::OutputTest {
 protected:
  /// Times [h] of the rows a MASS output wrote while the model stepped through `times` [s].
  std::vector<double> written(const fvctrl_type::output& req, const std::vector<double>& times) {
    make_cell();
    fvglobal_mod::t = times.front();
    set_blocks({req});
    construct();
    fvout_mod::fvout_openout(outputs, mesh);
    for (double t : times) {
      fvglobal_mod::t = t;
      fvout_mod::fvout_wrtout(outputs, state());
    }
    fvout_mod::fvout_destruct(outputs);
    EXPECT_FALSE(fverror_mod::errstat) << err();
    std::vector<double> rows;
    std::istringstream in(testutil::read_file(dir.file("run_MASS.csv")));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) rows.push_back(std::stod(line.substr(0, line.find(','))));
    return rows;
  }
  static fvctrl_type::output mass(double start, float interval, double final_time = 1e30, bool exact = false) {
    auto o = block(fvout_type::MASS, {}, "run_MASS.csv");
    o.start_output = start;
    o.output_interval = interval;
    o.final_output = final_time;
    o.exact_timestep = exact;
    return o;
  }
};

TEST_F(Schedule, TheFirstOutputTimeFollowsStartRunTimeAndRestart) {
  struct first_case {
    const char* what;
    double t0, start;
    float interval;
    bool exact;
    double t, t_next;
  };
  const double lowest = -std::numeric_limits<double>::max();
  const first_case cases[] = {
      {"start with the run", 0, 0, 3600, false, 0, 0},
      {"start after the run's start", 0, 1800, 3600, false, 0, 1800},
      {"no start given", 100, lowest, 3600, false, 100, 100},
      {"restart: last grid time at or before t", 0, 0, 3600, false, 9000, 7200},
      {"restart on a grid time", 0, 0, 3600, false, 7200, 7200},
      {"restart with exact time steps", 0, 0, 3600, true, 9000, 9000},
      {"restart with interval 0", 0, 0, 0, false, 9000, 9000},
      {"restart before the start", 0, 20000, 3600, false, 9000, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fvctrl_type::output req = mass(c.start, c.interval, 5e5, c.exact);
    req.output_statistics_dt = 60.0f;
    fvglobal_mod::t = c.t;
    fvout o;
    o.header_written = true;
    fvout_mod::initialise_output_timestamps(o, req, c.t0);
    EXPECT_EQ(o.t_next, c.t_next);
    EXPECT_EQ(o.t_stats_next, c.t_next);
    EXPECT_EQ(o.dt_out, static_cast<double>(c.interval));
    EXPECT_EQ(o.t_final, 5e5);
    EXPECT_EQ(o.dt_stats, 60.0);
    EXPECT_EQ(o.exact_dt, c.exact);
    EXPECT_FALSE(o.header_written);
  }
}

TEST_F(Schedule, AnOutputIsDueWithinTheSlackAndNotAfterItsFinalTime) {
  fvout o;
  o.t_final = 100.0;
  o.dt_out = 10.0;
  const double t = 50.0;
  o.t_next = t + static_cast<double>(1e-4f);  // the slack is the single-precision 1e-4
  EXPECT_TRUE(fvout_mod::fvout_is_due(o, t));
  o.t_next = t + 2e-4;
  EXPECT_FALSE(fvout_mod::fvout_is_due(o, t));
  o.t_next = 100.0;
  EXPECT_TRUE(fvout_mod::fvout_is_due(o, 100.0));
  o.t_next = 100.00005;
  EXPECT_FALSE(fvout_mod::fvout_is_due(o, 100.0));  // within the slack, but after the final time
  fv::farray<fvout> list(2);
  list(1).t_next = 10.0, list(1).t_final = 1e9;
  list(2).t_next = 1.0, list(2).t_final = 0.5;
  EXPECT_FALSE(fvout_mod::fvout_any_due(list, 5.0));
  EXPECT_TRUE(fvout_mod::fvout_any_due(list, 10.0));
}

TEST_F(Schedule, ARunWritesEachDueTimeOnce) {
  // Steps of 600 s, output every 1800 s.
  std::vector<double> steps;
  for (int i = 0; i <= 7; ++i) steps.push_back(600.0 * i);
  EXPECT_EQ(written(mass(0, 1800), steps), (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST_F(Schedule, IntervalZeroWritesEveryStepUntilTheFinalTime) {
  const auto rows = written(mass(0, 0, 1500), {0, 600, 1200, 1800, 2400});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[1], 600 / 3600.0, 1e-6);
  EXPECT_NEAR(rows[2], 1200 / 3600.0, 1e-6);
}

TEST_F(Schedule, RecordsCarryTheTimeOfTheirStateAndKeepUpWithTheClock) {
  // Each record is written at the first step that reaches one of the output's times and carries
  // that step's time; the times a long step passes get no record of their own, so the series
  // ends where the run ends.  (With steps of 13 to 28 s and an interval of 10 s, one record per
  // step under the next 10 s time made a 1 h series end at 0.55 h.)
  struct schedule_case {
    const char* what;
    float interval;
    std::vector<double> steps;  // model times of the steps [s]
    std::vector<double> rows;   // times of the records [s]
  };
  const auto irregular = [] {
    std::vector<double> t{0.0};
    for (int k = 0; t.back() < 3600.0; ++k) t.push_back(t.back() + 13.0 + (k * 7) % 16);
    return t;
  };
  const std::vector<double> long_steps = irregular();
  const schedule_case cases[] = {
      {"steps shorter than the interval", 10.0f, {0, 7, 14, 21, 28, 35}, {0, 14, 21, 35}},
      {"steps longer than the interval", 1800.0f, {0, 3600, 7200}, {0, 3600, 7200}},
      {"steps of 13 to 28 s, interval 10 s", 10.0f, long_steps, long_steps},
      {"a step ends on a time", 10.0f, {0, 6, 10, 16, 25}, {0, 10, 25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> hours = written(mass(0, c.interval), c.steps);
    ASSERT_EQ(hours.size(), c.rows.size());
    // to the 3.6 ms of the F15.6 hours
    for (size_t k = 0; k < hours.size(); ++k) EXPECT_NEAR(hours[k] * 3600.0, c.rows[k], 1.81e-3) << k;
  }
  // the series of the long steps ends where the run ends
  EXPECT_GE(long_steps.back(), 3600.0);
}

TEST_F(Schedule, ARestartedRunWritesAtOnceAndThenOnTheOutputGrid) {
  // Restart at 9000 s, output every 3600 s from 0: the first record at once, at the restart's
  // time, then at the next time of the grid, 10800 s.
  EXPECT_EQ(written(mass(0, 3600), {9000, 9600, 10800}), (std::vector<double>{2.5, 3.0}));
  // With exact time steps the grid starts at the restart's time.
  EXPECT_EQ(written(mass(0, 3600, 1e30, true), {9000, 12600, 13000}), (std::vector<double>{2.5, 3.5}));
}

TEST_F(Schedule, DatesOfRecordsCloserThanASecondKeepTheirMilliseconds) {
  // Under the date format rows written at every step (interval 0) or at a fraction of a second
  // carry milliseconds; whole-second intervals keep the plain date.
  fvglobal_mod::tform = 1;
  fvglobal_mod::tzero = util_gen_mod::jtime(1990, 1, 1, 0, 0, 0) * 86400.0;
  const auto dates = [&](float interval, const std::vector<double>& times) {
    written(mass(0, interval), times);
    std::vector<std::string> rows;
    for (const std::string& l : outtest::read_lines(dir.file("run_MASS.csv"))) rows.push_back(l.substr(0, l.find(',')));
    return std::vector<std::string>(rows.begin() + 1, rows.end());
  };
  EXPECT_EQ(dates(0.0f, {0.0, 0.4, 0.8, 1.25, 59.9996}),
            (std::vector<std::string>{"01/01/1990 00:00:00.000", "01/01/1990 00:00:00.400", "01/01/1990 00:00:00.800",
                                      "01/01/1990 00:00:01.250", "01/01/1990 00:01:00.000"}));
  EXPECT_EQ(dates(60.0f, {0.0, 60.0}), (std::vector<std::string>{"01/01/1990 00:00:00", "01/01/1990 00:01:00"}));
}

TEST_F(Schedule, EachWriteIsLoggedWithItsTime) {
  testing::internal::CaptureStdout();
  written(mass(0, 1800), {0, 1800});
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("    Writing global mass output. t =        0.500000 hrs.\n"), std::string::npos) << log;
}

}  // namespace
