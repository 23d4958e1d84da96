// Rates held between refreshes: the integral of a series as its time interpolation gives it, and
// the rate a hold takes so that the volume it delivers is the series' integral, without turning
// rain into evaporation and without running past the end of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bc/fvbc_mod.hpp"

namespace {

struct series {
  fv::farray<double> time;
  fv::farray<float, 2> table;
  series(const std::vector<double>& t, const std::vector<float>& v) {
    time.allocate(static_cast<int64_t>(t.size()));
    table.allocate(1, static_cast<int64_t>(v.size()));
    for (size_t k = 0; k < t.size(); ++k) {
      time(static_cast<int64_t>(k + 1)) = t[k];
      table(1, static_cast<int64_t>(k + 1)) = v[k];
    }
  }
  double integral(double a, double b) const { return fvbc_mod::series_integral(time, table, 1, a, b); }
};

TEST(SeriesIntegral, IsExactForTheInterpolantWithStepsAndHeldEnds) {
  // 2 before 100 s (held), a ramp to 4 at 200 s, a step down to 0 at 200 s, 0 held after.
  const series s({100.0, 200.0, 200.0, 300.0}, {2.0f, 4.0f, 0.0f, 0.0f});
  struct tcase {
    double a, b, want;
  } const cases[] = {
      {0.0, 100.0, 200.0},    // before the first record: its value held
      {100.0, 200.0, 300.0},  // the ramp's trapezium
      {150.0, 250.0, 175.0},  // half the ramp (3 to 4) and nothing after the step
      {0.0, 1000.0, 500.0},   // the whole series, zero held after the last record
      {120.0, 120.0, 0.0},    // an empty interval
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(s.integral(c.a, c.b), c.want) << c.a << " to " << c.b;
  EXPECT_DOUBLE_EQ(series({50.0}, {3.0f}).integral(0.0, 10.0), 30.0);  // one record: a constant
}

TEST(HoldRate, DeliversTheSeriesIntegralOverHoldsThatEndLate) {
  // A burst of 1 unit between 180 s and 720 s, held over planned intervals of 900 s that end at
  // the first step after their planned end (steps of 7 s from 0).
  const series s({180.0, 180.0, 720.0, 720.0}, {0.0f, 1.0f, 1.0f, 0.0f});
  fvbc_type::rate_hold h;
  h.t_end = 3000.0;
  double delivered = 0.0, rate = 0.0, t_last = 0.0, planned = 0.0;
  for (double t = 0.0; t <= h.t_end; t += 7.0) {
    if (t + 1e-9 < planned) continue;
    delivered += rate * (t - t_last);
    planned = t + 900.0;
    rate = fvbc_mod::hold_rate(h, s.time, s.table, 1, t, planned);
    t_last = t;
    EXPECT_GE(rate, 0.0) << "rain turned into evaporation at " << t;
  }
  delivered += rate * (h.t_end - t_last);
  // The first hold takes the burst's mean over 0..900 s and runs to 903 s: 540 * 903 / 900.  The
  // next interval's series is zero, so what it overran stays, and nothing else is added.
  EXPECT_NEAR(delivered, 540.0 * 903.0 / 900.0, 1e-3);
}

TEST(HoldRate, NeverHoldsPastTheEndOfTheRunAndMakesUpWhatAShortHoldMissed) {
  // A ramp from 0 to 4 over 900 s, planned to 900 s, but the run ends at 450 s: the mean over
  // 0..450 s, 1, not the 2 of the whole interval.
  const series ramp({0.0, 900.0}, {0.0f, 4.0f});
  fvbc_type::rate_hold h;
  h.t_end = 450.0;
  EXPECT_FLOAT_EQ(fvbc_mod::hold_rate(h, ramp.time, ramp.table, 1, 0.0, 900.0), 1.0f);
  const series s({0.0, 1000.0}, {2.0f, 2.0f});
  // A hold cut short at 300 s by an update of another boundary delivered 600 of the 600 owed; one
  // that was held at half the rate owes the rest, which the next interval makes up.
  fvbc_type::rate_hold g;
  g.t_end = 1e9;
  EXPECT_FLOAT_EQ(fvbc_mod::hold_rate(g, s.time, s.table, 1, 0.0, 300.0), 2.0f);
  g.rate = 1.0;  // as if the model had taken half of it
  const float r = fvbc_mod::hold_rate(g, s.time, s.table, 1, 300.0, 600.0);
  EXPECT_FLOAT_EQ(r, 3.0f);  // 2 for the interval and 300 owed over 300 s
}

}  // namespace
