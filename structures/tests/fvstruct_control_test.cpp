// Operating controls: the response lag and increment limit of a time series, a trigger that fires
// above its value and resets below its reset, the sampling windows, the combination of FRACTION_OPEN
// controls, oxygen saturation, and the rows of the structure log.
#include <cmath>

#include "foundation/fvfile_mod.hpp"
#include "structures/tests/struct_fixture.hpp"

namespace {

using structtest::StructTest;
using namespace fvstruct_type;

constexpr float nan_r = std::numeric_limits<float>::quiet_NaN();

class Control : public StructTest {
 protected:
  bool channel() {
    return build(4, 1, 10.0, [](double, double) { return 0.0f; }, [&] { return ns_column(2, "1"); });
  }
  void eval(fvstruct_control& c, double t) {
    fvglobal_mod::t = t;
    fvstruct_mod::do_control(c, "Gate A", cell, face);
  }
};

TEST_F(Control, AResponseLagSlowsATimeSeriesAndAnIncrementLimitStepsTowardsIt) {
  fvstruct_control c;
  c.kind = CK_TIMESERIES;
  c.timed.emplace();
  c.timed->time.allocate(1);
  c.timed->val.allocate(1);
  c.timed->val(1) = 1.0f;
  c.response = true;
  c.t_resp = {3600.0f, 7200.0f};
  eval(c, 600.0);
  EXPECT_NEAR(c.state, 1.0f / 7.0f, 1e-6f);  // a = 600 / 3600
  c.timed->val(1) = -1.0f;
  c.state = 0.0f;
  c.t_last = 0.0;
  eval(c, 600.0);
  EXPECT_NEAR(c.state, -1.0f / 13.0f, 1e-6f);  // falling: a = 600 / 7200
  // Without a lag, at most 0.1 per update.
  c.response = false;
  c.timed->val(1) = 1.0f;
  c.state = 0.0f;
  c.max_inc = 0.1f;
  for (int k = 1; k <= 3; ++k) {
    eval(c, 600.0 * (k + 1));
    EXPECT_NEAR(c.state, 0.1f * k, 1e-6f) << k;
  }
}

TEST_F(Control, ATimeSeriesControlChangesOnlyWhenItsIntervalHasPassed) {
  fvstruct_control c;
  c.kind = CK_TIMESERIES;
  c.dt = 1800.0f;
  c.timed.emplace();
  c.timed->time.allocate(2);
  c.timed->val.allocate(2);
  c.timed->time(2) = 36000.0;
  c.timed->val(2) = 10.0f;
  std::vector<double> changed;
  for (double t = 0.0; t <= 3700.0; t += 60.0) {
    const float before = c.state;
    eval(c, t);
    if (c.state != before || t == 0.0) changed.push_back(t);
  }
  EXPECT_EQ(changed, (std::vector<double>{0.0, 1800.0, 3600.0}));
}

TEST_F(Control, ATriggerFiresAboveItsValueFollowsItsTableAndResetsBelowItsReset) {
  ASSERT_TRUE(channel());
  fvstruct_control c;
  c.kind = CK_TRIGGER;
  c.trigger.emplace();
  trigger_typ& tr = *c.trigger;
  tr.value = 2.0f;
  tr.reset_on = true;
  tr.reset = 1.5f;
  tr.time.allocate(2);
  tr.val.allocate(2);
  tr.time(2) = 3600.0;
  tr.val(1) = 0.2f;
  tr.val(2) = 1.0f;
  c.sample.emplace();
  sample_typ& sm = *c.sample;
  sm.name = "WL";
  sm.idx.allocate(1);
  sm.idx(1) = 1;
  sm.val.allocate(1);
  sm.val.fill(nan_r);
  sm.prof.allocate(1);
  c.state = 0.2f;
  auto at = [&](double t, float wl) {
    levels([=](double, double) { return wl; });
    eval(c, t);
  };
  at(0.0, 2.0f);  // exactly the value: no firing
  EXPECT_FALSE(tr.on);
  at(60.0, 2.01f);
  EXPECT_TRUE(tr.on);
  EXPECT_NEAR(c.state, 0.2f, 1e-6f);  // the table at elapsed time 0
  at(1860.0, 1.6f);                   // half an hour on, above the reset
  EXPECT_TRUE(tr.on);
  EXPECT_NEAR(c.state, 0.6f, 1e-6f);
  at(9000.0, 1.6f);
  EXPECT_NEAR(c.state, 1.0f, 1e-6f);  // held after the table's end
  at(9060.0, 1.4f);
  EXPECT_FALSE(tr.on);
  EXPECT_NEAR(c.state, 0.2f, 1e-6f);
}

TEST_F(Control, ATriggerFiresAndResetsWithinOneSampleOfItsLevelsWhateverTheStepsAndItsInterval) {
  // A gate that opens once the level rises above 1.5 m and shuts when it falls below 1.2 m,
  // sampled every 0.1 h with a control interval of 1 h, in steps of 47 s that share no time with
  // either.  The level rises from 1.0 m to 2.0 m in the first hour (1.5 m at 1800 s) and falls to
  // 0.5 m over the next three (1.2 m at 9360 s).
  ASSERT_TRUE(channel());
  file("open.csv", "TIME,FRACTION_OPEN\n0,0\n0.001,1\n");
  auto& b = block("NODESTRING", "1");
  b.flux_function = "WEIR";
  b.properties[0] = 0.0f;
  auto& c = control("TRIGGER", "FRACTION_OPEN");
  c.control_file = "open.csv";
  c.sample_parameter = "WL";
  c.sample_point = {5.0, 5.0};
  c.sample_dt = 0.1f;
  c.control_update_dt = 1.0f;
  c.trigger_value = 1.5f;
  c.trigger_reset_given = true;
  c.trigger_reset = 1.2f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const trigger_typ& tr = *list(1).control(1).trigger;
  auto level = [](double t) { return t <= 3600.0 ? 1.0 + t / 3600.0 : 2.0 - 1.5 * (t - 3600.0) / 10800.0; };
  double fired = -1.0, reset = -1.0;
  for (double t = 0.0; t <= 4.0 * 3600.0; t += 47.0) {
    const float wl = static_cast<float>(level(t));
    levels([=](double, double) { return wl; });
    update(t);
    if (tr.on && fired < 0.0) fired = t;
    if (!tr.on && fired >= 0.0 && reset < 0.0) reset = t;
  }
  const double within = 360.0 + 47.0;  // one sample interval and the step that takes it
  EXPECT_GE(fired, 1800.0);
  EXPECT_LE(fired, 1800.0 + within);
  EXPECT_GE(reset, 9360.0);
  EXPECT_LE(reset, 9360.0 + within) << "shut at a level of " << level(reset) << " m";
  EXPECT_EQ(list(1).flux->fraction_open, 0.0f);  // shut again by the end
}

TEST_F(Control, ASampleRuleActsOnTheMeanOfItsLatestIntervalWhenItsSamplesAndUpdatesFallApart) {
  // Samples every 0.1 h, a control interval of 0.5 h, steps of 47 s; the rule passes the sampled
  // level on as the fraction open.  The level climbs 0.1 m per hour, so the mean of an interval
  // lies within 0.03 m of the level at its update.
  ASSERT_TRUE(channel());
  file("rule.csv", "SAMPLE_VALUE,FRACTION_OPEN\n0,0\n10,10\n");
  auto& b = block("NODESTRING", "1");
  b.flux_function = "WEIR";
  b.properties[0] = 0.0f;
  auto& c = control("SAMPLE_RULE", "FRACTION_OPEN");
  c.control_file = "rule.csv";
  c.sample_parameter = "WL";
  c.sample_point = {5.0, 5.0};
  c.sample_dt = 0.1f;
  c.control_update_dt = 0.5f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const fvstruct_control& ctl = list(1).control(1);
  int updates = 0;
  for (double t = 0.0; t <= 5.0 * 3600.0; t += 47.0) {
    const float wl = static_cast<float>(1.0 + 0.1 * t / 3600.0);
    levels([=](double, double) { return wl; });
    const double before = ctl.t_last;
    update(t);
    if (ctl.t_last != before && t > 0.0) {
      ++updates;
      EXPECT_NEAR(ctl.state, wl, 0.03f) << "at " << t << " s";
    }
  }
  EXPECT_GE(updates, 9);
}

TEST_F(Control, TheSampleWindowHoldsTheSamplesOfOneControlInterval) {
  ASSERT_TRUE(channel());
  file("rule.csv", "SAMPLE_VALUE,FRACTION_OPEN\n0,0\n1,1\n");
  struct row {
    float sample_dt_h;
    int32_t n;
    float dt;
  };
  for (const row& r : {row{0.25f, 4, 900.0f}, row{0.3f, 4, 900.0f}, row{2.0f, 1, 3600.0f}}) {
    auto& b = block("NODESTRING", "1");
    b.flux_function = "WEIR";
    b.properties[0] = 0.0f;
    auto& c = control("SAMPLE_RULE", "FRACTION_OPEN");
    c.control_file = "rule.csv";
    c.sample_parameter = "WL";
    c.sample_point = {5.0, 5.0};
    c.sample_dt = r.sample_dt_h;
    c.control_update_dt = 1.0f;
  }
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  for (int32_t i = 1; i <= 3; ++i) {
    const sample_typ& sm = *list(i).control(1).sample;
    EXPECT_EQ(sm.n, i < 3 ? 4 : 1);
    EXPECT_EQ(sm.dt, i < 3 ? 900.0f : 3600.0f);
    EXPECT_EQ(sm.idx(1), 1);
  }
}

TEST_F(Control, FractionOpenControlsCombineByTheirSubType) {
  struct row {
    std::vector<std::array<float, 3>> controls;  // param, subtype, state
    float fraction_open;
  };
  const float fo = CP_FRACTION_OPEN, mf = CP_MIN_FLOW;
  const row rows[] = {
      {{{fo, 1, 0.5f}, {fo, 1, 0.4f}}, 0.2f},
      {{{fo, 3, 0.5f}, {fo, 3, 0.4f}}, 0.4f},
      {{{fo, 2, 0.5f}, {fo, 2, 0.4f}}, 0.5f},
      {{{mf, 1, 3.0f}, {fo, 3, 1.3f}}, 1.0f},  // the reset value takes part
  };
  for (const row& r : rows) {
    list.allocate(1);
    fvstruct& s = list(1);
    s.loc_type = LOC_NONE;  // controls without a flux function update nothing else
    s.flux.emplace();
    s.ncontrol = static_cast<int32_t>(r.controls.size());
    s.control.allocate(s.ncontrol);
    for (int32_t k = 1; k <= s.ncontrol; ++k) {
      s.control(k).param = static_cast<int32_t>(r.controls[static_cast<size_t>(k - 1)][0]);
      s.control(k).subtype = static_cast<int32_t>(r.controls[static_cast<size_t>(k - 1)][1]);
      s.control(k).state = r.controls[static_cast<size_t>(k - 1)][2];
    }
    update();
    EXPECT_FLOAT_EQ(s.flux->fraction_open, r.fraction_open);
  }
}

TEST_F(Control, OxygenSaturationFollowsTheWeissFit) {
  EXPECT_NEAR(fvstruct_mod::calc_dosat(20.0f, 0.0f, 284.0f), 100.26f, 0.01f);
  EXPECT_NEAR(fvstruct_mod::calc_dosat(20.0f, 35.0f, 284.0f), 123.27f, 0.01f);
}

TEST_F(Control, StructureLogRowsCarryTheTimeNameAndThreeDecimalNumbers) {
  int32_t u = 0;
  fvfile_mod::open_settings o;
  o.status = "REPLACE";
  o.action = "WRITE";
  o.form = "FORMATTED";
  fvfile_mod::fvopen(u, "log.slf", o);
  ASSERT_GT(u, 0);
  fvstruct_mod::slfid = u;
  fvglobal_mod::tform = 0;
  fvglobal_mod::t = 5400.0;
  fvstruct_mod::struct_log("UPDATING_CONTROL", "Gate A", nan_r, nan_r, 0.25f);
  fvstruct_mod::struct_log("SAMPLING", "Gate A", 12.3456f, nan_r, 1.0f);
  fvstruct_mod::struct_log("SAMPLING", "", 1.0f, -2.0f, 1.0e25f);
  fvfile_mod::fvclose(u);
  fvstruct_mod::struct_log("SAMPLING", "closed", 1.0f, 1.0f, 1.0f);  // the unit is closed: nothing
  fvstruct_mod::slfid = 0;
  EXPECT_EQ(testutil::read_file(dir.file("log.slf")),
            "1.500000,UPDATING_CONTROL,Gate A,NaN,NaN,0.250\n"
            "1.500000,SAMPLING,Gate A,12.346,NaN,1.000\n"
            "1.500000,SAMPLING,,1.000,-2.000,1.000000E+25\n");
}

TEST_F(Control, AFlowSampleAddsEachFaceFluxWithItsSignAndItsNodestringStaysAMeasurement) {
  ASSERT_TRUE(build(4, 2, 10.0, [](double, double) { return 0.0f; },
                    [&] { return ns_column(2, "1") + ns_line({{3, 2}, {3, 1}, {3, 0}}, "3"); }));
  block("NODESTRING", "1");
  auto& c = control("SAMPLE", "FRACTION_OPEN");
  c.sample_parameter = "flow";
  c.sample_nodestring = "3";
  c.sample_dt = 0.1f;
  ASSERT_TRUE(construct()) << fverror_mod::errstr();
  const fvstruct& s = list(1);
  ASSERT_EQ(s.nns, 3);
  const sample_typ& sm = *s.control(1).sample;
  ASSERT_EQ(sm.loc, 2);
  ASSERT_EQ(sm.idx.extent(), 2);
  // A uniform flow eastwards: every face of nodestring 3 passes 2 m3/s west to east.  Walked
  // southwards, side A of nodestring 3 is its east side, so the sample counts -2 per face.
  for (int32_t f = 1; f <= face.NF2; ++f) {
    const int32_t e = face.idx3(f);
    face.FL(1, e) = face.n(1, e) * 2.0f;
    face.stat(e) = fv::ftrue;
  }
  update();
  EXPECT_NEAR(s.control(1).sample->value, -4.0f, 1e-5f);
  // Only the structure's own nodestring marks cells.
  for (int32_t c3 : fvstruct_mod::fvstruct_attached_cells(list)) {
    EXPECT_TRUE(c3 == s.ns(1).cell(1) || c3 == s.ns(1).cell(2) || c3 == s.ns(2).cell(1) || c3 == s.ns(2).cell(2));
  }
  EXPECT_EQ(fvstruct_mod::fvstruct_attached_cells(list).size(), 4u);
}

}  // namespace
