// The update scheduler: due times, the catch-up of a boundary that fell behind, the priming
// and first-step refreshes, moving sources, and the time-unit conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bc/tests/bc_fixture.hpp"

namespace {

using bctest::BcTest;
using bctest::channel;

class Scheduler : public BcTest {
 protected:
  /// One Q boundary on the west end with an update interval.
  void one_q(channel& ch, float update_dt, double start = 0.0) {
    auto b = block("Q", "WEST", write("q.csv", "TIME,Q\n0,1\n100,1\n"));
    b.bc_update_dt = update_dt;
    construct(ch, {b}, start);
    ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  }
  bool step(channel& ch, double t, int32_t nstep) {
    fvglobal_mod::t = t;
    fvglobal_mod::nstep = nstep;
    bool changed = false;
    fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
    return bc(1).updated;
  }
};

TEST_F(Scheduler, ABoundaryIsDueWithinTheSinglePrecisionTenthOfAMillisecond) {
  EXPECT_TRUE(fvbc_mod::is_due(100.0 + 5e-5, 100.0, 5));
  EXPECT_FALSE(fvbc_mod::is_due(100.0 + 2e-4, 100.0, 5));
  EXPECT_TRUE(fvbc_mod::is_due(100.0 + 9.9999e-5, 100.0, 5));
  EXPECT_FALSE(fvbc_mod::is_due(100.0 + 1.0e-4, 100.0, 5));  // 1e-4 as a float is a little less
  // The priming call (step 0) and the first step refresh everything.
  EXPECT_TRUE(fvbc_mod::is_due(1e9, 0.0, 0));
  EXPECT_TRUE(fvbc_mod::is_due(1e9, 0.0, 1));
}

TEST_F(Scheduler, AnIntervalOfZeroRefreshesEveryStepAndKeepsTheNextTimeAtTheModelTime) {
  channel ch({0.0, 1.0}, {0.0, 1.0}, 1, 3);
  one_q(ch, 0.0f);
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(step(ch, 10.0 * n, n)) << "step " << n;
    EXPECT_EQ(bc(1).tnext, 10.0 * n);
  }
}

TEST_F(Scheduler, ABoundaryThatFellBehindIsRefreshedOnceAndFollowsItsIntervalFromNow) {
  channel ch({0.0, 1.0}, {0.0, 1.0}, 1, 3);
  one_q(ch, 3600.0f);
  EXPECT_TRUE(step(ch, 0.0, 0));
  EXPECT_TRUE(step(ch, 0.0, 1));
  EXPECT_EQ(bc(1).tnext, 0.0 + 3600.0 + 3600.0);  // advanced twice from the start time
  bc(1).tnext = 10000.0 - 5000.0;
  EXPECT_TRUE(step(ch, 10000.0, 2));
  EXPECT_EQ(bc(1).tnext, 10000.0);  // not 10000 - 1400
  EXPECT_TRUE(step(ch, 10000.0 + 5e-5, 3));
  EXPECT_EQ(bc(1).tnext, 10000.0 + 3600.0);
  EXPECT_FALSE(step(ch, 10000.0 + 3600.0 - 2e-4, 4));
  EXPECT_TRUE(step(ch, 10000.0 + 3600.0 - 5e-5, 5));
}

TEST_F(Scheduler, AMovingSourceWarnsWhileOutsideAndReportsEachChangeOfCell) {
  // A 3 x 1 channel, 10 m cells; the source starts west of the mesh, enters cell 1, moves to 3.
  channel ch({0.0, 10.0, 20.0, 30.0}, {0.0, 10.0}, 1, 3);
  auto b = block("QCM", "",
                 write("m.csv", "TIME,X,Y,Q\n0,-50,5,2\n1,-50,5,2\n2,5,5,2\n3,25,5,2\n4,25,5,2\n5,99,5,2\n"));
  construct(ch, {b});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  const auto& part = *bc(1).cell;
  EXPECT_EQ(part.ncell, 1);
  EXPECT_EQ(part.first(1), 1);
  EXPECT_EQ(part.cells(1), 0);
  struct expect {
    double hours;
    int32_t cell;
    bool changed;
  };
  const int32_t warnings0 = fverror_mod::nwarn.load();
  int32_t n = 0;
  for (const expect e :
       {expect{0.5, 0, false}, {2.0, 1, true}, {3.0, 3, true}, {4.0, 3, false}, {5.0, 3, false}}) {
    fvglobal_mod::t = e.hours * 3600.0;
    fvglobal_mod::nstep = n++;
    bool changed = false;
    fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
    EXPECT_EQ(part.cells(1), e.cell) << "at " << e.hours << " h";
    EXPECT_EQ(changed, e.changed) << "at " << e.hours << " h";
    EXPECT_EQ(part.area(1), e.cell == 0 ? 0.0f : 100.0f);
  }
  // Only the refresh outside the mesh warns: leaving the mesh keeps the last cell.
  EXPECT_EQ(fverror_mod::nwarn.load() - warnings0, 1);
  EXPECT_FLOAT_EQ(bc(1).dat2d(1).x(1, 1), 2.0f);
}

TEST_F(Scheduler, TimeUnitsRescaleATimeAxisReadAsHours) {
  struct unit_case {
    const char* units;
    double factor;
  };
  for (const unit_case u : {unit_case{"DAYS", 24.0},
                            {"HOURS", 1.0},
                            {"ISOTIME", 1.0},
                            {"ISODATE", 1.0},
                            {"ISODATETIME", 1.0},
                            {"MINUTES", 1.0 / 60.0},
                            {"SECONDS", 1.0 / 3600.0},
                            {"FORTNIGHTS", 1.0}}) {
    std::vector<double> t = {60.0 * 3600.0, 120.0 * 3600.0};
    fvbc_mod::convert_bc_time(t, u.units);
    EXPECT_DOUBLE_EQ(t[0], 60.0 * 3600.0 * u.factor) << u.units;
    EXPECT_DOUBLE_EQ(t[1], 120.0 * 3600.0 * u.factor) << u.units;
  }
}

TEST_F(Scheduler, OpenBoundariesWithoutDataAreStillMarkedUpdated) {
  channel ch({0.0, 1.0}, {0.0, 1.0}, 1, 3);
  construct(ch, {block("RS", "WEST"), block("ZG", "EAST")});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  EXPECT_TRUE(step(ch, 0.0, 0));
  EXPECT_TRUE(bc(2).updated);
  EXPECT_TRUE(step(ch, 5.0, 2));  // tnext stays at the start time: interval 0
}

}  // namespace
