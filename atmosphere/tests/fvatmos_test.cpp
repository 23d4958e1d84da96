// The atmosphere: construction and its checks, the per-step update from the boundary records,
// rain and wind stress against their closed forms, and the Holland cyclone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace {

constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

inline double relerr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }
#define EXPECT_REL(a, b, tol)                                                                    \
  EXPECT_LE(relerr((a), (b)), (tol)) << "computed " << (a) << ", expected " << (b) << ", error " \
                                     << relerr((a), (b)) << " "

/// A row of n one-layer columns of 10 m x 10 m along x (centroids at x = 5, 15, ...), depth 2 m,
/// water temperature 12 degC in variable 4.
fvcell_type::fvcell row_of_cells(int32_t n, int32_t nu) {
  fvcell_type::fvcell c;
  c.NC2 = c.NC3 = n;
  c.NU = nu;
  c.NL.allocate(n);
  c.idx3.allocate(n);
  c.A.allocate(n);
  c.active.allocate(n);
  c.ctrd.allocate(2, n);
  c.dZ.allocate(n);
  c.U.allocate(nu, n);
  c.Uprim.allocate(nu, n);
  c.material.allocate(1, n);
  for (int32_t i = 1; i <= n; ++i) {
    c.NL(i) = 1;
    c.idx3(i) = i;
    c.A(i) = 100.0f;
    c.active(i) = fv::ftrue;
    c.ctrd(1, i) = 10.0 * i - 5.0;
    c.ctrd(2, i) = 5.0;
    c.dZ(i) = 2.0f;
    c.U(1, i) = 2.0f;
    c.Uprim(1, i) = 2.0f;
    if (nu >= 4) c.Uprim(4, i) = 12.0f;
    c.material(1, i) = i;
  }
  return c;
}

/// A refreshed time-series boundary of the given code with its current values.
fvbc_type::fvbc series(int32_t code, const std::vector<float>& v, int32_t subtype = 1, bool updated = true) {
  fvbc_type::fvbc b;
  b.code = code;
  b.subtype = subtype;
  b.updated = updated;
  b.dat1d.allocate(1);
  b.dat1d(1).x.allocate(static_cast<int64_t>(v.size()));
  for (size_t k = 0; k < v.size(); ++k) b.dat1d(1).x(static_cast<int64_t>(k + 1)) = v[k];
  return b;
}

fv::farray<fvbc_type::fvbc> bcs(const std::vector<fvbc_type::fvbc>& v) {
  fv::farray<fvbc_type::fvbc> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i + 1)) = v[i];
  return a;
}

class Atmos : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::nu = 4;
    fvglobal_mod::jtemp = 4;
    fvglobal_mod::ntrace = 0;
    fvglobal_mod::incl_heat = fvglobal_mod::incl_ice = fvglobal_mod::incl_surf_temp_relax = false;
    fvglobal_mod::incl_precip = fvglobal_mod::incl_wind = fvglobal_mod::incl_mslp = true;
    fvglobal_mod::hwet = 0.01f;
    fvglobal_mod::rho0 = 1000.0f;
    fvglobal_mod::rhoa = 1.2f;
    fvglobal_mod::mslpa = 101325.0f;
    fvglobal_mod::spherical = false;
    fvglobal_mod::lat = 30.0f;
    fvglobal_mod::fcor = 7.2921e-5f;
    fvglobal_mod::t = 0.0;
    fvglobal_mod::hardware_target = 0;
    ctrl.wind_cd_hmin = 0.05f;
  }
  void TearDown() override {
    fvglobal_mod::incl_precip = fvglobal_mod::incl_wind = fvglobal_mod::incl_mslp = false;
    fvglobal_mod::incl_heat = false;
    fverror_mod::reset_for_tests();
  }
  void build(int32_t n) {
    cell = row_of_cells(n, fvglobal_mod::nu);
    fvatmos_mod::fvatmos_construct(atmos, cell, ctrl);
  }
  static void update(fvatmos_type::fvatmos& a, const fvcell_type::fvcell& c,
                     const fv::farray<fvbc_type::fvbc>& b, int threads,
                     const fv::farray<double>* rainloss = nullptr) {
#pragma omp parallel num_threads(threads)
    fvatmos_mod::fvatmos_update(a, c, b, rainloss);
  }
  fvctrl_type::fvctrl ctrl;
  fvcell_type::fvcell cell;
  fvatmos_type::fvatmos atmos;
};

TEST_F(Atmos, ConstructionWithoutHeatOrIceHoldsOnlyTheWindPressureRainAndSourceFields) {
  fvglobal_mod::incl_precip = false;
  ctrl.t = 3600.0;
  build(3);
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  EXPECT_TRUE(atmos.w10.allocated() && atmos.cd.allocated() && atmos.mslp.allocated() &&
              atmos.ice.allocated() && atmos.S.allocated() && atmos.utau_s.allocated());
  EXPECT_FALSE(atmos.precip.allocated() || atmos.kd.allocated() || atmos.air_temp.allocated() ||
               atmos.H_I.allocated() || atmos.surf_temp.allocated());
  EXPECT_EQ(atmos.mslp(2), 101325.0f);
  EXPECT_EQ(atmos.S.extent(1), 4);
  EXPECT_EQ(atmos.t_next, 3600.0);
  EXPECT_EQ(atmos.dt, 900.0f);
  EXPECT_EQ(atmos.relax_dt, 1800.0f);
}

TEST_F(Atmos, ConstructionChecksItsSettings) {
  ctrl.shortwave_radiation_bed_absorption = {0.5f, 0.5f};
  build(2);
  EXPECT_FALSE(fverror_mod::errstat.load());
  ctrl.shortwave_radiation_bed_absorption = {0.5f, 0.51f};
  build(2);
  EXPECT_EQ(fverror_mod::errstr(),
            "Sum of shortwave bed absorption coefficients must not be greater than 1.0.");

  fverror_mod::reset_for_tests();
  ctrl.shortwave_radiation_bed_absorption = {0.45f, 0.45f};
  fvglobal_mod::incl_heat = true;
  fvglobal_mod::jtemp = 0;
  build(2);
  EXPECT_EQ(fverror_mod::errstr(), "Heat should not be included if temperature is not simulated");
  EXPECT_FALSE(atmos.kd.allocated());

  // With temperature: the heat arrays and extinction are built; a material block overrides the
  // extinction of its cells band by band.
  fverror_mod::reset_for_tests();
  fvglobal_mod::jtemp = 4;
  ctrl.nbc = 4;
  ctrl.boundary.allocate(4);
  ctrl.boundary(1).type = "SW_RAD";
  ctrl.boundary(2).type = "LW_RAD";
  ctrl.boundary(3).type = "AIR_TEMP";
  ctrl.boundary(4).type = "REL_HUM_GRID";
  ctrl.material.allocate(1);
  ctrl.material(1).id[0] = 2;
  ctrl.material(1).shortwave_radiation_extinction_coefficients = {0.5f, 0.6f, nanf, 0.8f};
  const int32_t w0 = fverror_mod::nwarn.load();
  build(2);
  EXPECT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 1);  // no wind: "Wind speed not defined by the user..."
  EXPECT_EQ(atmos.kd(1, 1), 1.0f);
  EXPECT_EQ(atmos.kd(4, 1), 2.5f);
  EXPECT_EQ(atmos.kd(2, 2), 0.6f);
  EXPECT_EQ(atmos.kd(3, 2), 0.5f);
  EXPECT_EQ(atmos.par.size(), 4);
}

TEST_F(Atmos, TheForcingCheckNamesWhatTheHeatModelsLack) {
  ctrl.nbc = 2;
  ctrl.boundary.allocate(2);
  ctrl.boundary(1).type = "AIR_TEMP";
  ctrl.boundary(2).type = "CYC_HOLLAND";
  fvatmos_mod::swinput = 1;
  fvatmos_mod::lwinput = 4;
  fvatmos_mod::lhmodel = 1;
  fvatmos_mod::wind_cd_model = 1;
  const int32_t w0 = fverror_mod::nwarn.load();
  fvatmos_mod::check_atmos_forcing(ctrl);
  // The first error wins: the short-wave model has no SW_RAD block.
  EXPECT_EQ(
      fverror_mod::errstr(),
      "short wave radiation heat transfer model requires incident short wave radiation defined by the user");
  EXPECT_EQ(fverror_mod::nwarn.load() - w0, 2);  // no cloud for long wave; a cyclone is not wind
  fverror_mod::reset_for_tests();
  ctrl.boundary(2).type = "SW_RAD";
  fvatmos_mod::lwinput = 6;
  fvatmos_mod::check_atmos_forcing(ctrl);
  EXPECT_EQ(fverror_mod::errstr(), "long wave radiation model not recognised, needs to be 1 to 5");
}

TEST_F(Atmos, RainAddsExactlyItsVolumeAndCarriesItsHeat) {
  build(3);
  atmos.ice(3) = fv::ftrue;
  // 86.4 mm/day is 1e-6 m/s; cell 2 rain has no temperature of its own.
  auto b = bcs({series(204, {0.0864f, 20.0f})});
  update(atmos, cell, b, 2);
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  const float q = 0.0864f / 86400.0f;
  EXPECT_EQ(atmos.S(1, 1), q);
  EXPECT_EQ(atmos.S(4, 1), q * 20.0f);
  EXPECT_EQ(atmos.S(1, 3), 0.0f);  // ice-covered
  const double dt = 3600.0;
  EXPECT_EQ(static_cast<double>(atmos.S(1, 1)) * cell.A(1) * dt, static_cast<double>(q) * 100.0 * dt);

  atmos.t_next = 0.0;
  b(1).dat1d(1).x(2) = nanf;
  update(atmos, cell, b, 3);
  EXPECT_EQ(atmos.S(4, 2), q * 12.0f);  // the water's own temperature

  // Water quality intercepts rain: never more than falls.
  fv::farray<double> loss(3);
  loss(1) = 0.1;
  loss(2) = 0.0432;
  atmos.t_next = 0.0;
  update(atmos, cell, b, 1, &loss);
  EXPECT_EQ(atmos.S(1, 1), 0.0f);
  EXPECT_REL(atmos.S(1, 2), 0.0432 / 86400.0, 1e-6);
}

TEST_F(Atmos, WindStressFollowsTheDragLawOfItsModel) {
  build(4);
  cell.U(1, 2) = 0.01f;  // exactly the wet depth: no stress
  cell.U(1, 3) = 0.03f;  // half-way between the wet depth and the drag cut-off: half the drag
  auto b = bcs({series(201, {6.0f, 8.0f})});
  update(atmos, cell, b, 3);
  ASSERT_FALSE(fverror_mod::errstat.load()) << fverror_mod::errstr();
  const double W = 10.0, cd = 0.0008 + 0.00325 * 10.0 / 50.0;  // 0.00145
  const double tx = 1.2 * cd * W * 6.0, ty = 1.2 * cd * W * 8.0;
  EXPECT_REL(atmos.cd(1), cd, 1e-6);
  EXPECT_REL(atmos.S(2, 1), tx / 1000.0, 2e-6);
  EXPECT_REL(atmos.S(3, 1), ty / 1000.0, 2e-6);
  EXPECT_REL(atmos.utau_s(1), std::sqrt(1.2 / 1000.0 * cd) * W, 2e-6);
  EXPECT_EQ(atmos.S(2, 2), 0.0f);
  EXPECT_EQ(atmos.utau_s(2), 0.0f);
  EXPECT_REL(atmos.cd(3), cd / 2.0, 2e-6);

  fvatmos_mod::wind_cd_model = 2;
  atmos.t_next = 0.0;
  update(atmos, cell, b, 1);
  EXPECT_EQ(atmos.cd(1), 0.001f);
  fvatmos_mod::wind_cd_model = 3;
  fvatmos_mod::wind_cd_param = {1.0f, nanf, nanf, nanf};
  atmos.t_next = 0.0;
  update(atmos, cell, b, 1);
  EXPECT_REL(atmos.cd(1), (1.2 + 0.025 * 10.0) * 0.001, 1e-6);
}

TEST_F(Atmos, TheUpdateRunsWhenDueCopiesOnlyRefreshedBoundariesAndLaterOnesWin) {
  build(3);
  cell.U(1, 1) = 0.001f;
  auto b = bcs({series(201, {1.0f, 2.0f}), series(201, {3.0f, 4.0f}), series(201, {9.0f, 9.0f}, 1, false),
                series(204, {1.0f, 5.0f}, 2)});
  atmos.t_next = 100.0 + 0.5e-5;
  fvglobal_mod::t = 100.0;
  update(atmos, cell, b, 2);
  EXPECT_TRUE(atmos.updated);
  EXPECT_EQ(atmos.w10(1, 2), 3.0f);
  EXPECT_EQ(atmos.w10(2, 2), 4.0f);
  EXPECT_EQ(atmos.precip(1, 1), 0.0f);  // subtype 2: no rain on a column shallower than the wet depth
  EXPECT_EQ(atmos.precip(2, 1), 5.0f);
  EXPECT_EQ(atmos.precip(1, 2), 1.0f);
  EXPECT_EQ(atmos.t_next, 100.0 + 0.5e-5 + 900.0);
  fvglobal_mod::t = atmos.t_next - 2e-5;
  update(atmos, cell, b, 2);
  EXPECT_FALSE(atmos.updated);

  // The priming call copies the forcing but leaves the sources and the next time alone.
  fvatmos_type::fvatmos p;
  fvatmos_mod::fvatmos_construct(p, cell, ctrl);
  fvglobal_mod::t = 0.0;
  fvatmos_mod::fvatmos_update(p, cell, b, nullptr, true, false);
  EXPECT_EQ(p.w10(1, 3), 3.0f);
  EXPECT_EQ(p.t_next, 0.0);
  EXPECT_EQ(p.S(1, 2), 0.0f);
}

TEST_F(Atmos, ANaNSourceNamesItsCellLayerPlaceAndTime) {
  build(20);
  auto b = bcs({});
  atmos.precip(1, 17) = nanf;
  update(atmos, cell, b, 4);
  EXPECT_EQ(fverror_mod::errstr().find("NaN detected in cell, 17, layer, 1. (x = "), 0u) << fverror_mod::errstr();
  EXPECT_NE(fverror_mod::errstr().find(") at t = 0.000000 hrs"), std::string::npos) << fverror_mod::errstr();
}

/// Holland values: centre (X, Y), P0 950 hPa, PA 1010 hPa, RMAX 30 km, B 1.5, the given RHOA and KM,
/// no motion effect, the given background wind and centre velocity.
std::vector<float> storm(float x, float y, float rhoa, float km, float wbgx = 0.0f, float vx = 0.0f) {
  return {x, y, 950.0f, 1010.0f, 30000.0f, 1.5f, rhoa, km, 90.0f, 0.0f, wbgx, 0.0f, vx, 0.0f};
}

TEST_F(Atmos, TheHollandCycloneFollowsItsPressureProfileAndGradientWind) {
  // Cells at 5 m, then at 15 km, 30 km and 60 km east of the centre.
  auto c = row_of_cells(4, 4);
  c.ctrd(1, 2) = 15000.0;
  c.ctrd(1, 3) = 30000.0;
  c.ctrd(1, 4) = 60000.0;
  c.ctrd(2, 1) = c.ctrd(2, 2) = c.ctrd(2, 3) = c.ctrd(2, 4) = 0.0;
  fv::farray<float> p(4);
  fv::farray<float, 2> w(2, 4);
  const auto v = storm(0.0f, 0.0f, 1.15f, 0.8f);
  fvatmos_mod::holland(c.ctrd, 4, v, &p, &w);
  const double f = 7.2921e-5, B = 1.5, dP = 6000.0, R = 30000.0;
  for (int32_t i = 1; i <= 4; ++i) {
    const double r = std::max(c.ctrd(1, i), 10.0);
    const double a = std::pow(R / r, B);
    EXPECT_REL(p(i), 95000.0 + dP * std::exp(-a), 1e-6) << "cell " << i;
    const double Vg = std::sqrt(B * dP * a * std::exp(-a) / 1.15 + r * r * f * f / 4.0) - f * r / 2.0;
    if (i == 1) continue;  // at the centre the gradient wind vanishes
    EXPECT_REL(std::hypot(w(1, i), w(2, i)), 0.8 * Vg, 2e-5) << "cell " << i;
  }
  // East of the centre in the north: the wind blows north, turned towards the centre (25 degrees
  // beyond 1.2 RMAX).
  EXPECT_GT(w(2, 4), 0.0f);
  EXPECT_LT(w(1, 4), 0.0f);
  EXPECT_REL(std::atan2(-w(1, 4), w(2, 4)), 0.43633235, 1e-5);
  EXPECT_EQ(fvglobal_mod::rhoa, 1.15f);
  EXPECT_EQ(fvglobal_mod::mslpa, 101000.0f);

  // In the south the rotation is clockwise.
  fvglobal_mod::lat = -30.0f;
  fvatmos_mod::holland(c.ctrd, 4, v, &p, &w);
  EXPECT_LT(w(2, 4), 0.0f);
  EXPECT_LT(w(1, 4), 0.0f);

  // A background wind stronger than the storm's replaces it beyond RMAX; RHOA 0 keeps the run's.
  fvglobal_mod::rhoa = 1.2f;
  fvatmos_mod::holland(c.ctrd, 4, storm(0.0f, 0.0f, 0.0f, 0.8f, 100.0f), &p, &w);
  EXPECT_EQ(w(1, 4), 100.0f);
  EXPECT_NEAR(w(2, 4), 0.0f, 1e-4f);
  EXPECT_EQ(fvglobal_mod::rhoa, 1.2f);
}

TEST_F(Atmos, TheSurfaceRatioOfTheCycloneDependsOnTheGradientWind) {
  // With KM = 0 the ratio follows the gradient wind: at 30 m/s it is 0.77 - 0.00431 * 10.5.
  auto c = row_of_cells(1, 4);
  fvglobal_mod::fcor = 0.0f;
  // Find the radius where Vg = 30 m/s outside RMAX: Vg^2 = B dP a exp(-a) / rho.
  const double B = 1.5, dP = 6000.0, rho = 1.2, R = 30000.0, target = 30.0 * 30.0 * rho / (B * dP);
  double lo = 0.01, hi = 1.0;  // a in (0, 1): beyond RMAX
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2.0;
    (mid * std::exp(-mid) < target ? lo : hi) = mid;
  }
  c.ctrd(1, 1) = R / std::pow(lo, 1.0 / B);
  c.ctrd(2, 1) = 0.0;
  fv::farray<float, 2> w(2, 1);
  fvatmos_mod::holland(c.ctrd, 1, storm(0.0f, 0.0f, 0.0f, 0.0f), nullptr, &w);
  EXPECT_REL(std::hypot(w(1, 1), w(2, 1)), 30.0 * 0.724745, 1e-4);
}

TEST_F(Atmos, ResultsDoNotDependOnTheNumberOfThreads) {
  build(57);
  for (int32_t i = 1; i <= 57; ++i) cell.ctrd(1, i) = 1000.0 * i;
  auto b = bcs({series(401, storm(20000.0f, 3000.0f, 0.0f, 0.0f, 2.0f, 3.0f)), series(204, {0.3f, 18.0f})});
  fvatmos_type::fvatmos one = atmos, many = atmos;
  update(one, cell, b, 1);
  update(many, cell, b, 6);
  for (int64_t j = 0; j < one.S.size(); ++j) EXPECT_EQ(one.S.data()[j], many.S.data()[j]);
  for (int64_t j = 0; j < one.w10.size(); ++j) EXPECT_EQ(one.w10.data()[j], many.w10.data()[j]);
  for (int64_t j = 0; j < one.mslp.size(); ++j) EXPECT_EQ(one.mslp.data()[j], many.mslp.data()[j]);
}

}  // namespace
