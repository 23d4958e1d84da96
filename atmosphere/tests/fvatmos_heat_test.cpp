// The surface heat budget against hand values: the five long-wave models, the short wave of both
// input models and its absorption down a column by Beer's law, the open-water budget (a cell
// heating at Q / (rho cp h), evaporation with its limiter, the cold-water rule) and the surface
// temperature relaxation; the ice state (formation, consolidation, restart file) and the ice
// cover's budget (the surface temperature that balances conduction, Stefan growth at the bottom).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvwater_mod.hpp"

namespace {

inline double relerr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }
#define EXPECT_REL(a, b, tol)                                                                    \
  EXPECT_LE(relerr((a), (b)), (tol)) << "computed " << (a) << ", expected " << (b) << ", error " \
                                     << relerr((a), (b)) << " "

/// Columns of the given layer counts, every layer dz thick, water at rest at temp [degC] in
/// variable 4 (salinity not simulated).
fvcell_type::fvcell columns(const std::vector<int32_t>& layers, float dz, float temp) {
  fvcell_type::fvcell c;
  const int32_t nc2 = static_cast<int32_t>(layers.size()), nu = 4;
  int32_t nc3 = 0;
  for (int32_t n : layers) nc3 += n;
  c.NC2 = nc2;
  c.NC3 = nc3;
  c.NU = nu;
  for (auto* a : {&c.NL, &c.idx3}) a->allocate(nc2);
  c.active.allocate(nc2);
  c.material.allocate(1, nc2);
  c.dZ.allocate(nc3);
  c.U.allocate(nu, nc3);
  c.Uprim.allocate(nu, nc3);
  int32_t k = 1;
  for (int32_t i = 1; i <= nc2; ++i) {
    c.NL(i) = layers[static_cast<size_t>(i - 1)];
    c.idx3(i) = k;
    c.active(i) = fv::ftrue;
    for (int32_t j = k; j < k + c.NL(i); ++j) {
      c.dZ(j) = dz;
      c.U(1, j) = dz * static_cast<float>(c.NL(i));
      c.U(4, j) = c.U(1, j) * temp;
      c.Uprim(1, j) = c.U(1, j);
      c.Uprim(4, j) = temp;
    }
    k += c.NL(i);
  }
  return c;
}

class Heat : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    fvglobal_mod::nu = 4;
    fvglobal_mod::jtemp = 4;
    fvglobal_mod::jsal = 0;
    fvglobal_mod::incl_heat = true;
    fvglobal_mod::lat = 30.0f;
    fvglobal_mod::tform = 1;
    fvglobal_mod::tzero = 0.0;
    // 1 March 2021 at noon: day 60 of a common year
    fvglobal_mod::t = util_gen_mod::jtime(2021, 3, 1, 12, 0, 0) * 86400.0;
    ctrl.heat_models = {1, 1, 1, 1};  // latent, long wave, short wave, drag
    fvatmos_mod::initialised = false;
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    fverror_mod::reset_for_tests();
  }
  void build(const std::vector<int32_t>& layers, float dz, float temp) {
    cell = columns(layers, dz, temp);
    fvatmos_mod::fvatmos_construct(atmos, cell, ctrl);
    fverror_mod::reset_for_tests();  // the forcing check finds no boundary blocks here
    for (int32_t i = 1; i <= cell.NC2; ++i) {
      atmos.air_temp(i) = 10.0f;
      atmos.rel_hum(i) = 50.0f;
    }
  }
  /// One due update rebuilding the sources.
  void update() {
    atmos.t_next = fvglobal_mod::t;
    fvatmos_mod::fvatmos_update(atmos, cell, fv::farray<fvbc_type::fvbc>{}, nullptr, false, true);
  }
  fvctrl_type::fvctrl ctrl;
  fvcell_type::fvcell cell;
  fvatmos_type::fvatmos atmos;
};

TEST_F(Heat, TheLongWaveModelsGiveTheirHandValues) {
  build({1}, 2.0f, 15.0f);
  atmos.air_temp(1) = 20.0f;
  atmos.rel_hum(1) = 60.0f;
  atmos.cloud(1) = 0.5f;
  atmos.lw_rad(1) = 350.0f;
  atmos.lw_net(1) = -50.0f;
  // air 20 degC, surface 15 degC, half cloud, 60 % humidity, default albedo and emissivity
  const double expect[] = {-50.0, -35.737132, -34.290143, -39.271806, -90.635474};
  for (int32_t m = 1; m <= 5; ++m) {
    fvatmos_mod::lwinput = m;
    EXPECT_REL(fvatmos_mod::calculate_lw(atmos, 1, 15.0f, 0.0f), expect[m - 1], 2e-5) << "model " << m;
  }
  fvatmos_mod::lwinput = 6;
  EXPECT_EQ(fvatmos_mod::calculate_lw(atmos, 1, 15.0f, 7.0f), 7.0f);
}

TEST_F(Heat, ACellHeatsAtTheNetFluxOverRhoCpH) {
  // net long wave given, no wind (so no latent or sensible heat), no sun
  build({1, 1}, 2.0f, 12.0f);
  atmos.lw_net.fill(200.0f);
  cell.U(1, 2) = fvglobal_mod::hdry;  // a dry cell gets its drag coefficient only
  update();
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  const double rho = fvwater_mod::unesco_dbl(0.0, 12.0), cp = fvatmos_mod::cp, h = 2.0;
  // dT/dt of the layer: S(temperature) / h
  EXPECT_REL(atmos.S(4, 1) / h, 200.0 / (rho * cp * h), 1e-5);
  EXPECT_EQ(atmos.S(1, 1), 0.0f);
  EXPECT_EQ(atmos.S(4, 2), 0.0f);
  EXPECT_FLOAT_EQ(atmos.cd(2), 0.0008f);

  // without the ice model water cools to the freezing point and no further: at 0.5 degC it
  // loses its heat at the given rate, at 0.001 degC what takes it to 0 over the interval, at 0
  // nothing
  atmos.air_temp.fill(0.0f);
  atmos.lw_net.fill(-100.0f);
  const double rho0 = fvwater_mod::unesco_dbl(0.0, 0.0);
  for (const float T : {0.5f, 0.001f, 0.0f, -0.2f}) {
    cell.Uprim(4, 1) = T;
    update();
    const double lost = std::min(100.0 * atmos.dt / (rho0 * cp), T * h);
    EXPECT_NEAR(-atmos.S(4, 1) * atmos.dt, std::max(lost, 0.0), 1e-4 * std::max(lost, 1e-3)) << T << " degC";
  }
}

// Under air 5 K warmer than the water, a net long wave of -100 W/m2 (given, or the emission of
// a clear night's sky) still cools the water.
TEST_F(Heat, TheWaterLosesItsLongWaveUnderWarmerAir) {
  build({1}, 1.0f, 15.0f);
  atmos.air_temp.fill(20.0f);
  atmos.rel_hum.fill(100.0f);
  atmos.sw_rad.fill(0.0f);
  for (const int m : {1, 2}) {
    fvatmos_mod::lwinput = m;
    atmos.lw_net.fill(-100.0f);
    atmos.lw_rad.fill(300.0f);
    update();
    const double qlw = fvatmos_mod::calculate_lw(atmos, 1, 15.0f, 0.0f);
    ASSERT_LT(qlw, -40.0);
    // no wind: the long wave is the only flux
    EXPECT_REL(atmos.S(4, 1), qlw / fvwater_mod::unesco_dbl(0.0, 15.0) / fvatmos_mod::cp, 1e-5) << "model " << m;
  }
}

// The water that evaporates takes its own heat content with it: evaporation alone (its latent
// heat aside) leaves the temperature of the water as it is, while salt stays behind.
TEST_F(Heat, EvaporationLeavesTheTemperatureOfTheWaterBehindItsLatentHeat) {
  build({1}, 0.5f, 27.0f);
  atmos.air_temp.fill(27.0f);
  atmos.rel_hum.fill(70.0f);
  atmos.lw_net.fill(0.0f);
  atmos.sw_rad.fill(0.0f);
  atmos.w10(1, 1) = 5.0f;
  update();
  const double rho = fvwater_mod::unesco_dbl(0.0, 27.0), E = atmos.evap(1);
  ASSERT_LT(E, -1e-8);
  const double qlat = E * 2.4433e6 * rho;  // the latent flux behind the evaporation
  // d(hT)/dt = Qlat / (rho cp) + T E: with dh/dt = E, dT/dt = Qlat / (rho cp h) alone
  EXPECT_REL(atmos.S(4, 1), qlat / rho / fvatmos_mod::cp + 27.0 * E, 1e-4);
}

TEST_F(Heat, EvaporationFollowsTheBulkLatentFluxAndNeverTakesMoreThanTheColumn) {
  build({1}, 2.0f, 12.0f);
  atmos.air_temp(1) = 12.0f;  // no sensible heat
  atmos.lw_net.fill(0.0f);
  atmos.w10(1, 1) = 3.0f;
  atmos.w10(2, 1) = 4.0f;
  update();
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // Magnus vapour pressures at 12 degC, 50 % humidity, 5 m/s: Qlat = -rho_a CE Lv W (qS - qA)
  const double qlat = -82.022581, lv = 2.4433e6;
  EXPECT_REL(atmos.cd(1), 0.001125, 1e-5);
  EXPECT_REL(atmos.evap(1), qlat / lv / fvwater_mod::unesco_dbl(0.0, 12.0), 1e-4);
  EXPECT_EQ(atmos.S(1, 1), atmos.evap(1));
  // the latent heat, and the heat content the evaporated water takes
  EXPECT_REL(atmos.S(4, 1), qlat / fvwater_mod::unesco_dbl(0.0, 12.0) / fvatmos_mod::cp + 12.0 * atmos.evap(1), 1e-4);

  // a film of water under a long update interval evaporates no more than it holds
  for (auto* v : {&cell.U(1, 1), &cell.dZ(1)}) *v = 0.005f;
  atmos.dt = 1.0e6f;
  update();
  EXPECT_REL(-atmos.S(1, 1) * atmos.dt, 0.005, 1e-5);
}

// One layer of 2 m with the default bands, extinctions and bed absorption (0.45, 0.45): each band
// loses I (1 - e^-kh) going down, the bed heats the layer with 0.45 of what arrives, and 0.1 of it
// comes back up through the layer.
TEST_F(Heat, ShortWaveIsAbsorbedDownTheColumnAndAfterItsReflectionAtTheBed) {
  build({1, 1}, 2.0f, 12.0f);
  atmos.sw_rad.fill(500.0f);
  atmos.lw_net.fill(0.0f);
  atmos.air_temp.fill(12.0f);
  atmos.rel_hum.fill(100.0f);
  cell.U(1, 2) = 0.005f;  // too shallow for short wave
  fvatmos_mod::heat_sw(atmos, cell, {});
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // the seasonal albedo in a northern March, past its winter high of 0.10 on 1 January
  const double A = 0.08 + 0.02 * std::cos(6.2831855 * 60.0 / 365.0);
  const double sw = (1.0 - A) * 500.0, h = 2.0;
  const double frac[] = {0.43, 0.52, 0.048, 0.002}, kd[] = {1.0, 0.25, 1.0, 2.5};
  double heat = 0.0;
  for (int b = 0; b < 4; ++b) {
    const double I = frac[b] * sw, T = std::exp(-kd[b] * h);
    heat += I * (1.0 - T) + 0.45 * I * T + 0.1 * I * T * (1.0 - T);
  }
  const double rc = fvwater_mod::unesco_dbl(0.0, 12.0) * fvatmos_mod::cp;
  EXPECT_REL(atmos.S(4, 1), heat / rc, 1e-5);
  EXPECT_REL(atmos.par(1), 0.52 * sw, 1e-6);
  EXPECT_REL(atmos.par(2), 0.52 * sw * std::exp(-0.25 * h), 1e-5);
  EXPECT_EQ(atmos.S(4, 2), 0.0f);

  // two layers of 1 m take the same total as one of 2 m
  build({2}, 1.0f, 12.0f);
  atmos.sw_rad.fill(500.0f);
  fvatmos_mod::heat_sw(atmos, cell, {});
  EXPECT_REL(atmos.S(4, 1) + atmos.S(4, 2), heat / rc, 1e-5);
  EXPECT_GT(atmos.S(4, 1), atmos.S(4, 2));

  // hours are not dates: the day of the year is unknown and the albedo is its mean
  fvglobal_mod::tform = 0;
  atmos.S.fill(0.0f);
  fvatmos_mod::heat_sw(atmos, cell, {});
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_REL(atmos.S(4, 1) + atmos.S(4, 2), heat / rc * (1.0 - 0.08) / (1.0 - A), 1e-5);
}

// The seasonal albedo of model 1 is highest in the hemisphere's winter, when the sun stands low,
// and has no season on the equator.
TEST_F(Heat, TheSeasonalAlbedoPeaksInEachHemispheresWinter) {
  build({1}, 2.0f, 12.0f);
  atmos.sw_rad.fill(1000.0f);
  struct when {
    float lat;
    int month;
    double albedo;
  };
  for (const when w : {when{45.0f, 1, 0.1}, when{45.0f, 7, 0.06}, when{-45.0f, 1, 0.06}, when{-45.0f, 7, 0.1},
                       when{0.0f, 1, 0.08}, when{0.0f, 7, 0.08}}) {
    fvglobal_mod::lat = w.lat;
    // 1 January and 2 July at noon: days 1 and 183, half a year apart
    fvglobal_mod::t = util_gen_mod::jtime(2021, w.month, w.month == 1 ? 1 : 2, 12, 0, 0) * 86400.0;
    fv::farray<float> sw0;
    sw0.allocate(1);
    fvatmos_mod::get_net_sw0(sw0, atmos, 1, nullptr, false, &cell);
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
    EXPECT_NEAR(1.0 - sw0(1) / 1000.0, w.albedo, 2e-4) << "latitude " << w.lat << ", month " << w.month;
  }
}

// A run in hours with the sun computed from its position cannot know the date: the set-up says
// which key to set.
TEST_F(Heat, ARunInHoursIsRefusedTheSunsPositionAtSetUp) {
  ctrl.heat_models[2] = 2;
  ctrl.tform = 0;
  fvatmos_mod::swinput = 2;
  fverror_mod::reset_for_tests();
  fvatmos_mod::check_atmos_forcing(ctrl);
  EXPECT_NE(fverror_mod::errstr().find("set TIME FORMAT == ISODATE"), std::string::npos) << fverror_mod::errstr();
}

TEST_F(Heat, ClearSkyShortWaveFollowsTheSunsElevation) {
  ctrl.heat_models[2] = 2;
  build({1}, 2.0f, 12.0f);
  atmos.air_temp(1) = 20.0f;
  atmos.rel_hum(1) = 60.0f;
  atmos.cloud(1) = 0.0f;
  // 21 March 2021 at noon, 30 degrees north: S0 1387.67 W/m2, elevation 60.33 degrees, vapour
  // pressure 840.84 Pa from the wet bulb; albedo 0.0448 between the 60 and 70 degree rows
  fvglobal_mod::t = util_gen_mod::jtime(2021, 3, 21, 12, 0, 0) * 86400.0;
  fv::farray<float> sw0(1);
  ASSERT_TRUE(fvatmos_mod::get_net_sw0(sw0, atmos, 1, nullptr, false, &cell));
  EXPECT_REL(sw0(1), 932.79874, 2e-4);
  // at midnight the sun is below the horizon
  fvglobal_mod::t = util_gen_mod::jtime(2021, 3, 21, 0, 0, 0) * 86400.0;
  ASSERT_TRUE(fvatmos_mod::get_net_sw0(sw0, atmos, 1, nullptr, false, &cell));
  EXPECT_EQ(sw0(1), 0.0f);
}

TEST_F(Heat, TheSurfaceTemperatureRelaxesTowardsItsTarget) {
  fvglobal_mod::incl_surf_temp_relax = true;
  fvglobal_mod::incl_temp = {true, true};
  build({1}, 2.0f, 12.0f);
  atmos.surf_temp(1) = 15.0f;
  atmos.relax_dt = 1800.0f;
  fvatmos_mod::surf_temp_relax(atmos, cell);
  EXPECT_REL(atmos.S(4, 1), 3.0 * 2.0 / 1800.0, 1e-6);
  // temperature not coupled to the density: no relaxation
  fvglobal_mod::incl_temp = {true, false};
  atmos.S.fill(0.0f);
  fvatmos_mod::surf_temp_relax(atmos, cell);
  EXPECT_EQ(atmos.S(4, 1), 0.0f);
}

class Ice : public Heat {
 protected:
  void SetUp() override {
    Heat::SetUp();
    fvglobal_mod::incl_ice = true;
    fvglobal_mod::incl_precip = true;
  }
};

TEST_F(Ice, IceFormsOnFreezingWaterAndThinIceMeltsAwayAtTheStart) {
  build({1, 1, 1}, 2.0f, 0.0f);
  cell.Uprim(4, 2) = 0.01f;
  cell.Uprim(4, 3) = 0.0f;
  atmos.H_I(3) = 0.5f;
  atmos.H_E(3) = 0.2f;
  atmos.ice(3) = fv::ftrue;
  fvatmos_mod::check_ice_formation(atmos, cell);
  EXPECT_TRUE(fv::is_true(atmos.ice(1)));
  EXPECT_EQ(atmos.H_I(1), 0.0f);  // begun: the next budget freezes it out of the water
  EXPECT_FALSE(fv::is_true(atmos.ice(2)));
  EXPECT_EQ(atmos.H_I(3), 0.5f);  // an existing cover keeps its ice
  EXPECT_EQ(atmos.H_E(3), 0.2f);
  // water too shallow to hold the minimum cover stays open
  cell.U(1, 2) = 0.04f;
  cell.Uprim(4, 2) = -0.5f;
  fvatmos_mod::check_ice_formation(atmos, cell);
  EXPECT_FALSE(fv::is_true(atmos.ice(2)));

  // the next budget freezes 0.05 m of blue ice out of the water below
  cell.U(1, 2) = 2.0f;
  cell.Uprim(4, 2) = 0.01f;
  atmos.lw_net.fill(0.0f);
  atmos.sw_rad.fill(0.0f);
  atmos.air_temp.fill(0.0f);
  atmos.rel_hum.fill(100.0f);
  update();
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_REL(atmos.H_I(1), 0.05, 1e-3);
  // (an amount, which the cells take within the step of the update)
  EXPECT_REL(-atmos.S_step(1, 1), 0.05 * 917.0 / fvwater_mod::unesco_dbl(0.0, 0.0), 2e-3);

  // start: 0.03 m blue and 0.01 m white ice melt into the cell; 0.05 m stays; snow densities
  // come into their range
  build({1, 1}, 2.0f, 4.0f);
  atmos.H_I(1) = 0.03f;
  atmos.H_E(1) = 0.01f;
  atmos.H_I(2) = 0.05f;
  atmos.RHO_S(1) = 20.0f;
  atmos.RHO_S(2) = 400.0f;
  fvatmos_mod::fvatmos_setic(atmos, cell, ctrl);
  EXPECT_FALSE(fv::is_true(atmos.ice(1)));
  EXPECT_TRUE(fv::is_true(atmos.ice(2)));
  EXPECT_EQ(atmos.RHO_S(1), 50.0f);
  EXPECT_EQ(atmos.RHO_S(2), 300.0f);
  EXPECT_EQ(atmos.H_I(1), 0.0f);
  // the melt water, as water at freezing, reaches the cells in the step of the first update
  atmos.S_step.fill(0.0f);
  fvatmos_mod::add_pending_melt(atmos, cell);
  const double rw = fvwater_mod::unesco_dbl(0.0, 0.0);
  EXPECT_REL(atmos.S_step(1, 1), (0.03 * 917.0 + 0.01 * 890.0) / rw, 1e-5);
  atmos.S_step.fill(0.0f);
  fvatmos_mod::add_pending_melt(atmos, cell);
  EXPECT_EQ(atmos.S_step(1, 1), 0.0f);
}

TEST_F(Ice, TheIceRestartGivesBackTheStateItSaved) {
  testutil::TempDir dir;
  fvlog_mod::logdir = dir.path();
  fvglobal_mod::fvc = "lake";
  fvglobal_mod::path = dir.path() + "/";
  build({1, 1}, 2.0f, 1.0f);
  atmos.ice(2) = fv::ftrue;
  atmos.T_o(2) = -3.0f;
  atmos.RHO_S(2) = 120.0f;
  atmos.H_S(2) = 0.1f;
  atmos.H_E(2) = 0.2f;
  atmos.H_I(2) = 0.3f;
  fvatmos_mod::fvatmos_write_restart(atmos, cell, true);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  const std::string name = dir.file("lake_ice.rst");
  ASSERT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::filesystem::file_size(name), 16u + 24u * 2u);
  EXPECT_EQ(fvatmos_mod::ice_restart_file_name("a.rst/run.rst"), "a.rst/run_ice.rst");

  const fvatmos_type::fvatmos saved = atmos;
  build({1, 1}, 2.0f, 1.0f);
  ctrl.restart_file = dir.file("lake.rst");
  fvatmos_mod::fvatmos_initialise(atmos, cell, ctrl);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  using A = fvatmos_type::fvatmos;
  for (auto f : {&A::T_o, &A::RHO_S, &A::H_S, &A::H_E, &A::H_I}) EXPECT_EQ((atmos.*f)(2), (saved.*f)(2));
  EXPECT_TRUE(fv::is_true(atmos.ice(2)));
  // The control file's ice initial conditions do not change the restart's ice.
  ctrl.initcond.allocate(1);
  ctrl.initcond(1).kind = "GLOBAL_ICE_IC";
  ctrl.initcond(1).variable = "GLOBAL_ICE_IC";
  for (size_t k = 0; k < 5; ++k) ctrl.initcond(1).values[k] = 1.0f;
  fvatmos_mod::fvatmos_setic(atmos, cell, ctrl);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_EQ(atmos.H_I(2), 0.3f);
  EXPECT_EQ(atmos.T_o(1), saved.T_o(1));

  // a mesh of another size is refused
  build({1, 1, 1}, 2.0f, 1.0f);
  fvatmos_mod::fvatmos_initialise(atmos, cell, ctrl);
  EXPECT_EQ(fverror_mod::errstr(), "restart file incompatible with geometry file");
}

// Blue ice 0.5 m thick under still, dark air whose net long wave is -46 W/m2, over water at
// freezing: the surface settles where conduction k_i / H (tm - T) balances the long wave, about
// -10 degC (within the 1 W/m2 of the bisection), and the bottom grows by the conducted heat over
// rho_i L_f (Stefan), the water it takes leaving the cell.
TEST_F(Ice, AnIceCoverBalancesItsSurfaceAndGrowsByTheHeatItConducts) {
  ctrl.heat_models = {1, 1, 1, 1};
  build({1}, 2.0f, 0.0f);
  atmos.ice(1) = fv::ftrue;
  atmos.H_I(1) = 0.5f;
  atmos.T_o(1) = 0.0f;
  atmos.lw_net.fill(-46.0f);
  atmos.sw_rad.fill(0.0f);
  update();
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  const double K = 2.3 / 0.5;
  EXPECT_NEAR(atmos.T_o(1), -10.0, 1.0 / K);
  const double dt = atmos.dt, grow = K * (0.0 - atmos.T_o(1)) * dt / (917.0 * 334000.0);
  EXPECT_REL(atmos.H_I(1) - 0.5, grow, 1e-3);
  EXPECT_REL(-atmos.S_step(1, 1), grow * 917.0 / fvwater_mod::unesco_dbl(0.0, 0.0), 1e-3);
  EXPECT_TRUE(fv::is_true(atmos.ice(1)));
}

// Open and covered cells under sun, wind and snow: the ice budget's three loops share the cells
// alike on any team, so the sources and the cover come out the same on one thread and on three.
TEST_F(Ice, TheIceBudgetGivesTheSameBitsOnOneThreadAndOnMany) {
  std::vector<float> reference;
  for (const int threads : {1, 3}) {
    build({1, 2, 1, 3, 1, 1, 2}, 1.0f, 0.5f);
    for (int32_t i = 1; i <= cell.NC2; i += 2) {
      atmos.ice(i) = fv::ftrue;
      atmos.H_I(i) = 0.1f * static_cast<float>(i);
      atmos.H_S(i) = 0.02f * static_cast<float>(i);
      atmos.RHO_S(i) = 150.0f;
    }
    atmos.sw_rad.fill(300.0f);
    atmos.lw_net.fill(-40.0f);
    atmos.snow.fill(0.05f);
    for (int32_t i = 1; i <= cell.NC2; ++i) atmos.w10(1, i) = static_cast<float>(i);
    atmos.t_next = fvglobal_mod::t;
#pragma omp parallel num_threads(threads)
    fvatmos_mod::fvatmos_update(atmos, cell, fv::farray<fvbc_type::fvbc>{}, nullptr, false, true);
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
    std::vector<float> r(atmos.S.data(), atmos.S.data() + atmos.S.size());
    for (const auto* a : {&atmos.H_S, &atmos.H_E, &atmos.H_I, &atmos.T_o, &atmos.par}) r.insert(r.end(), a->begin(), a->end());
    if (reference.empty()) {
      reference = r;
    } else {
      EXPECT_EQ(std::memcmp(r.data(), reference.data(), r.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
