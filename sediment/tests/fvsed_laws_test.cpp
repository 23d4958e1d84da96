// The sediment transport laws against their published formulas, each computed here in double
// precision from the source named beside it: bed roughness, the Bijker and wave-limited bed
// shear, slumping thresholds, the Soulsby-van Rijn and Bijker loads, the Rouse integral, the
// erosion, consolidation, critical-stress and bed-load models, and the concentration profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "sediment/tests/fvsed_test_globals.hpp"

namespace {

using namespace fvsed_mod;

constexpr double g0 = 9.81, rho0 = 1000.0, kappa = 0.4, nu = 1.05e-6, pi = std::numbers::pi;

// Dimensionless grain size and the Soulsby-Whitehouse threshold Shields number (Soulsby 1997,
// Dynamics of Marine Sands, eqs 75 and 77).
double dstar_of(double d, double rhos) { return d * std::cbrt((rhos / rho0 - 1.0) * g0 / (nu * nu)); }
double theta_cr(double ds) { return 0.3 / (1.0 + 1.2 * ds) + 0.055 * (1.0 - std::exp(-0.02 * ds)); }

// Mean of the log-law velocity profile over the depth, from the velocity at height zb.
double loglaw_mean(double Ub, double h, double zb, double z0) {
  return Ub * (std::log(h / z0) - 1.0 + z0 / h) / std::log(zb / z0);
}

class Laws : public ::testing::Test {
 protected:
  column col;
  fvsed_bed bed;
  fvsed_group_ctrl sand;

  void SetUp() override {
    set_sediment_test_globals();
    fvsed_ctrl{}.ctrl_initialise();
    ctrl.wave_depth_limits = {0.1f, 0.5f};
    ctrl.wave_gamma = 0.8f;
    fvglobal_mod::is3d = false;
    fvglobal_mod::h3d = 0.5f;
    sand.d50 = 2e-4f;
    sand.rhos = 2650.0f;
    // One layer of sand, its parameters set per test.
    bed.layers.resize(1);
    bed.layers[0].groups.resize(1);
    bed.layers[0].mass = {10.0f};
    bed.layers[0].d50 = 2e-4f;
    bed.layers[0].d90 = 4e-4f;
    bed.layers[0].dm = 2e-4f;
    bed.groups.resize(1);
    bed.taucr = {0.2f};
    bed.wsbed = {0.02f};
    bed.za = 0.05f;
  }
  void TearDown() override { fvglobal_mod::is3d = false; }
  fvsed_bedlayer& layer() { return bed.layers[0]; }
};

// Roughness ------------------------------------------------------------------------------------

TEST_F(Laws, RoughnessHeightsComeFromTheParametersOrTheD50OfTheGivenLayer) {
  const fvsed_cell c = col.cell();
  bed.bedrough_pars = {0.03f, 0.07f};
  do_bedrough_ks(bed, c, {}, 1, 1);
  EXPECT_EQ(bed.ksc, 0.03f);
  EXPECT_EQ(bed.ksw, 0.07f);
  EXPECT_EQ(bed.ksa, 0.03f);
  // D50: the layer's median size, not the fraction's: here the second layer's 1 mm.
  bed.bedrough_pars = {2.5f, 3.0f};
  bed.layers.resize(2);
  bed.layers[1].d50 = 1e-3f;
  do_bedrough_d50(bed, c, {}, 1, 2);
  expect_rel(bed.ksc, 2.5e-3, 1e-6, "ksc");
  expect_rel(bed.ksw, 7.5e-3, 1e-6, "ksw");
  EXPECT_EQ(bed.ksa, bed.ksc);
}

// Wave limits and bed shear -------------------------------------------------------------------

TEST_F(Laws, OrbitalVelocityAndWaveHeightRampBetweenTheWaveDepthLimits) {
  struct row {
    float h;
    double uw, H;  // of an orbital velocity 1 m/s and a wave height of 2 m
  };
  // 0 below 0.1 m; between 0.1 and 0.5 m a linear ramp, the height also capped at 0.8 h.
  for (const row& r : {row{0.05f, 0.0, 0.0}, row{0.1f, 0.0, 0.0}, row{0.3f, 0.5, 0.24 * 0.5},
                       row{0.5f, 1.0, 0.4}, row{4.0f, 1.0, 2.0}}) {
    expect_rel(limit_orbital_velocity(1.0f, r.h), r.uw, 1e-6, "orbital velocity");
    expect_rel(limit_wave_height(2.0f, r.h), r.H, 1e-6, "wave height");
  }
}

// Bijker shear: the current stress of the Chezy law, tau = rho g U^2 / C^2 with
// C = 18 log10(12 h / ks); the wave stress 0.25 rho fw Uw^2 with the Swart-type friction factor
// fw = exp(5.2 (A0 / ksw)^-0.19 - 6), A0 = Tb Uw / (2 pi).
TEST_F(Laws, BijkerShearIsTheChezyStressPlusTheWaveStress) {
  struct row {
    const char* what;
    bool layered;
    float uw, tb, v;
  };
  for (const row& r : {row{"current only", false, 0.0f, 0.0f, 0.3f}, row{"waves", false, 0.6f, 8.0f, 0.3f},
                       row{"layered column", true, 0.6f, 8.0f, 0.3f}, row{"still water", false, 0.6f, 8.0f, 0.0f}}) {
    SCOPED_TRACE(r.what);
    col.h = {2.0f};
    col.dz = {r.layered ? 0.4f : 2.0f};
    col.u = {r.v == 0.0f ? 0.0f : 0.8f};
    col.v = {r.v};
    col.wave = {0.0f, 0.0f, 0.0f, r.uw, r.tb};
    fvglobal_mod::is3d = r.layered;
    bed.ksc = 0.05f;
    bed.ksw = 0.02f;
    bed.epsw = 123.0f;
    do_bedshear_bijker(bed, col.cell(), {}, 1);
    const double Ub = std::hypot(col.u[0], col.v[0]);
    const double U = r.layered ? loglaw_mean(Ub, 2.0, 0.2, 0.05 / 30.0) : Ub;
    const double C = 18.0 * std::log10(12.0 * 2.0 / 0.05);
    const double tauc = rho0 * g0 * U * U / (C * C);
    const double A0 = r.tb * r.uw / (2.0 * pi);
    const double fw = A0 > 0.001 ? std::exp(5.2 * std::pow(A0 / 0.02, -0.19) - 6.0) : 0.0;
    const double tauw = 0.25 * rho0 * fw * r.uw * r.uw;
    expect_rel(bed.tauc, tauc, 1e-5, "tauc");
    EXPECT_EQ(bed.taum, bed.tauc);
    expect_rel(bed.tauw, tauw, 1e-5, "tauw");
    expect_rel(bed.taucw, std::sqrt(tauc * tauc + 0.5 * tauw * tauw), 1e-5, "taucw");
    expect_rel(bed.taumax, tauc + tauw, 1e-5, "taumax");
    EXPECT_EQ(bed.epsw, 123.0f) << "the near-bed mixing is not this model's";
    if (Ub > 0.0) {
      expect_rel(bed.flowdir[0], col.u[0] / Ub, 1e-6, "flow direction x");
      expect_rel(bed.flowdir[1], col.v[0] / Ub, 1e-6, "flow direction y");
    } else {
      EXPECT_EQ(bed.flowdir, (std::array<float, 2>{0.0f, 0.0f}));
    }
  }
}

TEST_F(Laws, SlumpingThresholdsAreTheParametersOrNeverReached) {
  bed.bedslump_pars = {0.2f, 0.6f};
  do_bedslump_simple(bed);
  EXPECT_EQ(bed.slump_lims, (std::array<float, 2>{0.2f, 0.6f}));
  do_bedslump_none(bed);
  EXPECT_EQ(bed.slump_lims, (std::array<float, 2>{9.99e9f, 9.99e9f})) << "large, not infinite";
}

// Soulsby-van Rijn ------------------------------------------------------------------------------

// Soulsby (1997) eq 136: q = A U (Ue - Ucr)^2.4 (1 - 1.6 tan beta), with the bed and suspended
// coefficients Asb, Ass, the effective velocity Ue^2 = U^2 + (0.018 / CD) Urms^2, the drag
// coefficient CD = (kappa / (ln(h / z0) - 1))^2 (eq 37) and the threshold velocity
// Ucr = 7 (h / d)^(1/7) (g (s - 1) d theta_cr)^0.5 (eq 71); as mass per width, times rho_s.
struct svr_loads {
  double qb, qs, qt;
};
svr_loads soulsby_vanrijn(double d, double rhos, double h, double Ub, double zb, double ksa, double uw,
                          double slope) {
  const double s = rhos / rho0, z0 = ksa / 30.0;
  const double U = loglaw_mean(Ub, h, zb, z0);
  const double cd = std::pow(kappa / (std::log(h / z0) - 1.0), 2.0);
  const double ds = dstar_of(d, rhos);
  const double ucr = 7.0 * std::pow(h / d, 1.0 / 7.0) * std::sqrt(g0 * (s - 1.0) * d * theta_cr(ds));
  const double asb = 0.005 * h * std::pow(d / h, 1.2) / std::pow((s - 1.0) * g0 * d, 1.2);
  const double ass = 0.012 * d * std::pow(ds, -0.6) / std::pow((s - 1.0) * g0 * d, 1.2);
  const double ue = std::sqrt(U * U + 0.018 / cd * (Ub * Ub + 0.5 * uw * uw));
  const double X = ue > ucr ? U * std::pow(ue - ucr, 2.4) * (1.0 - 1.6 * std::tan(slope)) : 0.0;
  return {1000.0 * rhos * asb * X, 1000.0 * rhos * ass * X, 1000.0 * rhos * (asb + ass) * X};
}

TEST_F(Laws, SoulsbyVanRijnLoadsFollowSoulsby1997) {
  struct row {
    const char* what;
    float d50, u, uw, slope;
  };
  col.h = {3.0f};
  col.dz = {3.0f};
  bed.ksa = 0.01f;
  for (const row& r : {row{"fine sand in a current", 2e-4f, 0.9f, 0.0f, 0.0f},
                       row{"with waves", 2e-4f, 0.9f, 0.4f, 0.0f},
                       row{"up a slope along the current", 2e-4f, 0.9f, 0.0f, 0.02f},
                       row{"coarse sand", 2e-3f, 1.5f, 0.3f, 0.0f},
                       row{"below the threshold", 2e-3f, 0.2f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(r.what);
    sand.d50 = r.d50;
    col.u = {r.u};
    col.wave = {0.0f, 0.0f, 0.0f, r.uw, 8.0f};
    col.grad = {r.slope, 0.0f};
    float qb = -1.0f, qs = -1.0f, qt = -1.0f;
    do_soulsby_vanrijn(bed, sand, col.cell(), 1, &qb, &qs, &qt);
    const svr_loads w = soulsby_vanrijn(r.d50, 2650.0, 3.0, r.u, 1.5, 0.01, r.uw, r.slope);
    expect_rel(qb, w.qb, 2e-4, "bed load");
    expect_rel(qs, w.qs, 2e-4, "suspended load");
    expect_rel(qt, w.qt, 2e-4, "total load");
    if (r.u < 0.5f) {
      EXPECT_EQ(qt, 0.0f);
    }
  }
  // Outside 0.1 to 10 mm the formula has no threshold: the loads are NaN, not 0.
  for (float d : {5e-5f, 0.01f}) {
    sand.d50 = d;
    float qt = 0.0f;
    do_soulsby_vanrijn(bed, sand, col.cell(), 1, nullptr, nullptr, &qt);
    EXPECT_TRUE(std::isnan(qt)) << d;
  }
}

// The Rouse integral: the depth integral of a Rouse concentration profile times the log-law
// velocity, on 20 logarithmically spaced points from za to just below h (trapezoidal rule).
double rouse_integral(double h, double z0, double za, double P) {
  if (1.1 * za > h) return 0.0;
  const double x1 = std::log10(za / h);
  double sum = 0.0, zp = 0.0, fp = 0.0;
  for (int m = 1; m <= 20; ++m) {
    const double z = h * std::pow(10.0, x1 - (m - 1) * x1 * 0.99999 / 19.0);
    const double f = std::pow(za / z * (h - z) / (h - za), P) * std::log(z / z0) / kappa;
    if (m > 1) sum += 0.5 * (f + fp) * (z - zp);
    zp = z;
    fp = f;
  }
  return sum;
}

TEST_F(Laws, TheRouseIntegralIsTheDepthIntegralOfConcentrationTimesVelocity) {
  for (float P : {0.0f, 0.3f, 1.2f})
    expect_rel(integrate_transport_rouse(3.0f, 0.001f, 0.05f, P, 20), rouse_integral(3.0, 0.001, 0.05, P), 1e-5,
               "20-point integral");
  // A uniform concentration integrates the log law itself: [z (ln(z / z0) - 1)] / kappa.
  const auto F = [](double z) { return z * (std::log(z / 0.001) - 1.0) / kappa; };
  expect_rel(integrate_transport_rouse(3.0f, 0.001f, 0.05f, 0.0f, 20), F(3.0) - F(0.05), 0.01, "analytic");
  EXPECT_LT(integrate_transport_rouse(3.0f, 0.001f, 0.05f, 1.2f, 20), integrate_transport_rouse(3.0f, 0.001f, 0.05f, 0.3f, 20))
      << "a larger Rouse number keeps the load nearer the bed";
  EXPECT_EQ(integrate_transport_rouse(0.05f, 0.001f, 0.05f, 0.3f, 20), 0.0f) << "water shallower than 1.1 za";
}

// Bijker --------------------------------------------------------------------------------------

// Bijker (1971): qb = b d50 u*c exp(-0.27 (s - 1) rho g d50 / (mu tau_cw)), the ripple factor
// mu = (C / C')^1.5 with C' on d90, b ramping from p3 to p1 with the relative wave height between
// p4 and p2; suspended load 1.83 qb (I1 ln(33 h / ks) + I2) with the Einstein integrals of a
// Rouse profile of number Z = ws / (kappa u*cw), on the 20-point grid from A = ks / h to 1.
struct bijker_loads {
  double qb, qs;
};
bijker_loads bijker(double d50, double d90, double rhos, double h, double H, double ksa, double tauc,
                    double taumax, double ws, const double p[4], int points = 20) {
  const double usc = std::sqrt(tauc / rho0), uscw = std::sqrt(taumax / rho0);
  const double mu = std::pow(std::log10(12.0 * h / ksa) / std::log10(12.0 * h / d90), 1.5);
  const double r = std::clamp((H / h - p[3]) / (p[1] - p[3]), 0.0, 1.0);
  const double b = p[2] + r * (p[0] - p[2]);
  const double Y = std::clamp(-0.27 * (rhos - rho0) * g0 * d50 / (mu * std::max(1e-5, taumax)), -50.0, 100.0);
  const double qb = 1000.0 * rhos * b * d50 * usc * std::exp(Y);
  if (!(h > 1.1 * ksa)) return {qb, 0.0};
  const double A = ksa / h, Z = ws / (kappa * uscw);
  if (Z >= 50.0) return {qb, 0.0};
  double i1 = 0.0, i2 = 0.0, yp = 0.0, fp = 0.0;
  // 0.216 A^(Z-1) / (1-A)^Z ((1-y)/y)^Z, taken as one power so that neither factor leaves the doubles
  const double x1 = std::log10(A);
  for (int m = 1; m <= points; ++m) {
    const double y = std::pow(10.0, x1 * (1.0 - (m - 1) * 0.99999 / (points - 1)));
    const double f = 0.216 / A * std::pow(A * (1.0 - y) / ((1.0 - A) * y), Z);
    if (m > 1) {
      i1 += 0.5 * (f + fp) * (y - yp);
      i2 += 0.5 * (f * std::log(y) + fp * std::log(yp)) * (y - yp);
    }
    yp = y;
    fp = f;
  }
  return {qb, 1.83 * qb * (i1 * std::log(33.0 / A) + i2)};
}

TEST_F(Laws, BijkerLoadsRampTheirCoefficientWithTheRelativeWaveHeight) {
  const double p[4] = {5.0, 0.5, 2.0, 0.05};
  layer().groups[0].bedload_pars = {5.0f, 0.5f, 2.0f, 0.05f};
  layer().groups[0].erosion_pars = layer().groups[0].bedload_pars;
  bed.ksa = 0.02f;
  bed.tauc = 0.6f;
  bed.taumax = 1.1f;
  col.h = {2.0f};
  for (float Hs : {0.0f, 0.05f, 0.5f, 0.9f, 1.5f}) {  // H/h 0, 0.025, 0.25, 0.45, 0.75
    col.wave = {Hs, 6.0f, 0.0f, 0.0f, 0.0f};
    float qb = 0.0f, qs = 0.0f, qt = 0.0f;
    do_bijker(bed, sand, col.cell(), 1, 1, 1, &qb, nullptr, &qt);
    do_bijker(bed, sand, col.cell(), 1, 1, 1, nullptr, &qs, nullptr);
    const bijker_loads w = bijker(2e-4, 4e-4, 2650.0, 2.0, Hs, 0.02, 0.6, 1.1, 0.02, p);
    expect_rel(qb, w.qb, 1e-5, "bed load");
    expect_rel(qs, w.qs, 1e-4, "suspended load");
    expect_rel(qt, w.qb + w.qs, 1e-4, "total load");
    // The 20-point grid against the Einstein integrals themselves (a fine grid of the same kind).
    const bijker_loads fine = bijker(2e-4, 4e-4, 2650.0, 2.0, Hs, 0.02, 0.6, 1.1, 0.02, p, 20000);
    expect_rel(qs, fine.qs, 0.03, "suspended load against the fine integral (measured 1.7 %)");
  }
  // The coefficient is p3 up to H/h = p4 and p1 from p2 on.
  float q0 = 0.0f, q1 = 0.0f;
  col.wave[0] = 0.0f;
  do_bijker(bed, sand, col.cell(), 1, 1, 1, &q0, nullptr, nullptr);
  col.wave[0] = 1.5f;
  do_bijker(bed, sand, col.cell(), 1, 1, 1, &q1, nullptr, nullptr);
  expect_rel(q1 / q0, 5.0 / 2.0, 1e-6, "b(H/h >= p2) / b(H/h <= p4)");
  // A smooth bed in deep water under a weak stress: ks/h = 6.5e-7 and Z = 49.9, where the
  // profile's two factors, taken apart, are 1e-304 and infinity (a NaN load stopped the run).
  const float ws = static_cast<float>(49.9 * kappa * std::sqrt(0.00861509 / rho0));
  bed.ksa = 5e-6f;
  bed.tauc = bed.taumax = 0.00861509f;
  bed.wsbed = {ws};
  col.h = {7.71923f};
  col.wave = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float deep = -1.0f;
  do_bijker(bed, sand, col.cell(), 1, 1, 1, nullptr, &deep, nullptr);
  const bijker_loads d = bijker(2e-4, 4e-4, 2650.0, 7.71923, 0.0, 5e-6, 0.00861509, 0.00861509, ws, p);
  ASSERT_TRUE(std::isfinite(deep));
  EXPECT_GE(deep, 0.0f);
  EXPECT_NEAR(deep, d.qs, 1e-4 * d.qb + 1e-30) << "suspended load of the smooth deep bed";
  bed.wsbed = {0.02f};
  bed.ksa = 0.02f;
  // No suspended load in water shallower than 1.1 ks.
  col.h = {0.021f};
  float qs = -1.0f;
  do_bijker(bed, sand, col.cell(), 1, 1, 1, nullptr, &qs, nullptr);
  EXPECT_EQ(qs, 0.0f);
}

// Erosion --------------------------------------------------------------------------------------

TEST_F(Laws, ErosionRatesFollowTheirReferenceConcentrations) {
  col.h = {3.0f};
  col.dz = {3.0f};
  col.u = {0.9f};
  bed.ksa = 0.01f;
  bed.taucw = 0.8f;
  bed.tauc = 0.7f;
  bed.taumax = 1.0f;
  const double ws = 0.02, za = 0.05;
  // Van Rijn (1984b) reference concentration ca = 0.015 d50 T^1.5 / (a D*^0.3), T the excess
  // stress over tau_c (given, or -1 times the critical-stress model's 0.2 Pa), capped at 0.6.
  for (float p2 : {0.3f, -1.0f}) {
    layer().groups[0].erosion_pars = {0.015f, p2};
    float E = 0.0f;
    do_erosion_vanrijn84(bed, sand, col.cell(), 1, 1, 1, E);
    const double tc = p2 >= 0.0f ? p2 : 0.2;
    const double ca = 0.015 * 2e-4 * std::pow((0.8 - tc) / tc, 1.5) / (za * std::pow(dstar_of(2e-4, 2650.0), 0.3));
    expect_rel(E, ca * 2650.0 * 1000.0 * ws, 1e-5, "VANRIJN84");
  }
  layer().groups[0].erosion_pars = {1e6f, 0.3f};
  float E = 0.0f;
  do_erosion_vanrijn84(bed, sand, col.cell(), 1, 1, 1, E);
  expect_rel(E, 0.6 * 2650.0 * 1000.0 * ws, 1e-6, "VANRIJN84 at the 0.6 cap");
  // SOULSBY_VANRIJN and BIJKER pick up what carries their suspended load in a Rouse profile:
  // E = ws qs / (u* I), u* = sqrt(tau_cw / rho), P = ws / (kappa u*), z0 = ks / 30.
  const double us = std::sqrt(0.8 / rho0), P = ws / (kappa * us);
  const double I = rouse_integral(3.0, 0.01 / 30.0, za, P);
  do_erosion_soulsby_vanrijn(bed, sand, col.cell(), 1, 1, 1, E);
  const svr_loads svr = soulsby_vanrijn(2e-4, 2650.0, 3.0, 0.9, 1.5, 0.01, 0.0, 0.0);
  expect_rel(E, ws * svr.qs / (us * I), 2e-4, "SOULSBY_VANRIJN");
  const double p[4] = {5.0, 0.5, 2.0, 0.05};
  layer().groups[0].erosion_pars = {5.0f, 0.5f, 2.0f, 0.05f};
  do_erosion_bijker(bed, sand, col.cell(), 1, 1, 1, E);
  const bijker_loads bj = bijker(2e-4, 4e-4, 2650.0, 3.0, 0.0, 0.01, 0.7, 1.0, ws, p);
  expect_rel(E, ws * bj.qs / (us * I), 1e-4, "BIJKER");
  // In water shallower than 1.1 za the integral is 0 and the rate is ws qs / 1.1920929e-7.
  col.h = {0.05f};
  col.dz = {0.05f};
  do_erosion_soulsby_vanrijn(bed, sand, col.cell(), 1, 1, 1, E);
  float qs = 0.0f;
  do_soulsby_vanrijn(bed, sand, col.cell(), 1, nullptr, &qs, nullptr);
  expect_rel(E, ws * qs / 1.1920929e-7, 1e-6, "SOULSBY_VANRIJN in shallow water");
}

// Consolidation and critical stress -----------------------------------------------------------

TEST_F(Laws, ConsolidationRatesAndTheHidingOfFinerFractions) {
  const fvsed_cell c = col.cell();
  float r = 0.0f;
  layer().groups[0].consolidation_pars = {0.25f};
  do_consolidation_constant(bed, sand, c, 1, 1, 1, r);
  EXPECT_EQ(r, 0.25f);
  // FIRST-ORDER: the layer's 10 kg/m2 decay with a time scale of p1 days, floored at 0.01 s.
  for (float days : {2.0f, 0.0f}) {
    layer().groups[0].consolidation_pars = {days};
    do_consolidation_firstorder(bed, sand, c, 1, 1, 1, r);
    expect_rel(r, 1000.0 * 10.0 / std::max(0.01, 86400.0 * days), 1e-6, "FIRST-ORDER");
  }
  // Soulsby-Whitehouse on the layer's d50, with the Egiazaroff (1965) hiding factor
  // (d / d50) (log10 19 / log10(19 d / d50))^2 for a fraction of size d.
  layer().d50 = 5e-4f;
  const double t50 = theta_cr(dstar_of(5e-4, 2650.0)) * 1650.0 * g0 * 5e-4;
  for (float d : {1e-4f, 5e-4f, 2e-3f}) {
    sand.d50 = d;
    float t = 0.0f;
    do_criticalstress_soulsby_egiazaroff(bed, sand, c, 1, 1, 1, t);
    const double x = d / 5e-4;
    expect_rel(t, t50 * x * std::pow(std::log10(19.0) / std::log10(19.0 * x), 2.0), 1e-5, "SOULSBY_EGIAZAROFF");
  }
  sand.d50 = 5e-4f / 19.0f;
  float t = 0.0f;
  do_criticalstress_soulsby_egiazaroff(bed, sand, c, 1, 1, 1, t);
  EXPECT_TRUE(std::isinf(t) || t > 1e6f) << t;
}

// Bed load ------------------------------------------------------------------------------------

// Meyer-Peter and Mueller (1948): q = 8 (theta - 0.047)^1.5 sqrt((s - 1) g d^3) on the mean stress.
double mpm(double taum, double thc, const double p[3], double d = 2e-4) {
  const double delta = 1650.0 * g0 * d, th = taum / delta;
  return th > thc ? 1000.0 * 2650.0 * p[0] * std::pow(th - thc, p[2]) * std::sqrt(1.65 * g0 * d * d * d) : 0.0;
}

TEST_F(Laws, EveryBedLoadModelGivesItsFormulasVector) {
  col.h = {3.0f};
  col.dz = {3.0f};
  col.u = {0.72f};
  col.v = {0.54f};  // 0.9 m/s, direction (0.8, 0.6)
  bed.flowdir = {0.8f, 0.6f};
  bed.ksa = 0.01f;
  bed.taum = 1.2f;
  bed.tauc = 0.9f;
  bed.taumax = 1.4f;
  const double p[3] = {8.0, 0.047, 1.5}, dir[2] = {0.8, 0.6};
  layer().groups[0].bedload_pars = {8.0f, 0.047f, 1.5f};
  std::array<float, 2> q{};
  const auto expect_along = [&](double mag, double tol, const char* what) {
    expect_rel(q[0], mag * dir[0], tol, what);
    expect_rel(q[1], mag * dir[1], tol, what);
  };
  do_bedload_none(bed, sand, col.cell(), 1, 1, 1, q);
  EXPECT_EQ(q, (std::array<float, 2>{0.0f, 0.0f}));
  do_bedload_mpm(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(mpm(1.2, 0.047, p), 1e-5, "MPM");
  // A negative p2 is a multiple of the critical-stress model's value: -1 times 0.2 Pa.
  layer().groups[0].bedload_pars[1] = -1.0f;
  do_bedload_mpm(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(mpm(1.2, 0.2 / (1650.0 * g0 * 2e-4), p), 1e-5, "MPM on taucr");
  // At the threshold: theta_c set to the Shields number of the stress itself.
  layer().groups[0].bedload_pars[1] = 1.2f / ((2650.0f - 1000.0f) * 9.81f * 2e-4f);
  do_bedload_mpm(bed, sand, col.cell(), 1, 1, 1, q);
  EXPECT_EQ(q, (std::array<float, 2>{0.0f, 0.0f})) << "at the threshold";
  layer().groups[0].bedload_pars[1] = 0.047f;
  // MPM_SHIMIZU: on a flat bed MPM; on a slope across the current the vector turns by
  // atan(a), a = -sqrt(theta_c / (0.288 theta)) s_n, and keeps its magnitude.
  do_bedload_mpm_shimizu(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(mpm(1.2, 0.047, p), 1e-5, "MPM_SHIMIZU on a flat bed");
  col.grad = {-0.06f, 0.08f};  // rising 0.1 to the left of the current
  do_bedload_mpm_shimizu(bed, sand, col.cell(), 1, 1, 1, q);
  const double th = 1.2 / (1650.0 * g0 * 2e-4), sn = 0.8 * 0.08 - 0.6 * -0.06;
  const double a = -std::sqrt(0.047 / (0.288 * th)) * sn, qb = mpm(1.2, 0.047, p);
  expect_rel(q[0], qb / std::sqrt(1.0 + a * a) * (0.8 - a * 0.6), 1e-5, "MPM_SHIMIZU x");
  expect_rel(q[1], qb / std::sqrt(1.0 + a * a) * (0.6 + a * 0.8), 1e-5, "MPM_SHIMIZU y");
  expect_rel(std::hypot(q[0], q[1]), qb, 1e-5, "MPM_SHIMIZU magnitude");
  EXPECT_LT(q[0] * -0.06 + q[1] * 0.08, 0.0) << "turned down the slope";
  col.grad = {0.0f, 0.0f};
  // The external model's results, per fraction n: total load and direction at 7n + 2, 7n + 3,
  // bed load and direction at 7n + 4, 7n + 5 (kg/m/s and degrees).
  bed.extres.assign(15, 0.0f);
  bed.extres[8] = 0.003f;
  bed.extres[9] = 90.0f;
  bed.extres[10] = 0.002f;
  bed.extres[11] = 30.0f;
  do_bedload_vanrijn04_total(bed, sand, col.cell(), 1, 1, 1, q);
  EXPECT_NEAR(q[0], 0.0, 1e-6);
  expect_rel(q[1], 3.0, 1e-6, "VANRIJN04_TOTAL y");
  do_bedload_vanrijn04(bed, sand, col.cell(), 1, 1, 1, q);
  expect_rel(q[0], 2.0 * std::cos(pi / 6.0), 1e-6, "VANRIJN04 x");
  expect_rel(q[1], 2.0 * std::sin(pi / 6.0), 1e-6, "VANRIJN04 y");
  // The Soulsby-van Rijn and Bijker magnitudes, along the flow.
  const svr_loads svr = soulsby_vanrijn(2e-4, 2650.0, 3.0, 0.9, 1.5, 0.01, 0.0, 0.0);
  do_bedload_soulsby_vanrijn(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(svr.qb, 2e-4, "SOULSBY_VANRIJN");
  do_bedload_soulsby_vanrijn_total(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(svr.qt, 2e-4, "SOULSBY_VANRIJN_TOTAL");
  const double pb[4] = {5.0, 0.5, 2.0, 0.05};
  layer().groups[0].bedload_pars = {5.0f, 0.5f, 2.0f, 0.05f};
  const bijker_loads bj = bijker(2e-4, 4e-4, 2650.0, 3.0, 0.0, 0.01, 0.9, 1.4, 0.02, pb);
  do_bedload_bijker(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(bj.qb, 1e-5, "BIJKER");
  do_bedload_bijker_total(bed, sand, col.cell(), 1, 1, 1, q);
  expect_along(bj.qb + bj.qs, 1e-4, "BIJKER_TOTAL");
}

// Wilcock and Crowe (2003): tau_rm = 0.021 (s - 1) rho g Dsm, hiding exponent
// b = 0.67 / (1 + exp(1.5 - Di / Dsm)), phi = tau / (tau_rm (Di / Dsm)^b),
// W* = 0.002 phi^7.5 below phi = 1.35 and 14 (1 - 0.894 / phi^0.5)^4.5 above, q = W* u*^3 / ((s - 1) g).
TEST_F(Laws, WilcockCroweSwitchesItsTransportFunctionAtPhi135) {
  layer().dm = 1e-3f;
  bed.flowdir = {1.0f, 0.0f};
  bed.taum = 99.0f;  // not read: the current-only stress is
  for (float di : {5e-4f, 1e-3f, 4e-3f}) {
    sand.d50 = di;
    const double r = di / 1e-3, b = 0.67 / (1.0 + std::exp(1.5 - r)), taurm = 0.021 * 1650.0 * g0 * 1e-3;
    for (double phi : {0.8, 1.3, 1.4, 3.0}) {
      bed.tauc = static_cast<float>(phi * taurm * std::pow(r, b));
      std::array<float, 2> q{};
      do_bedload_wilcock_crowe(bed, sand, col.cell(), 1, 1, 1, q);
      const double W = phi < 1.35 ? 0.002 * std::pow(phi, 7.5) : 14.0 * std::pow(1.0 - 0.894 / std::sqrt(phi), 4.5);
      const double us = std::sqrt(bed.tauc / rho0);
      expect_rel(q[0], 1000.0 * 2650.0 * W * us * us * us / (1.65 * g0), 2e-5, "WILCOCK_CROWE");
      EXPECT_EQ(q[1], 0.0f);
    }
  }
}

// Concentration profiles ----------------------------------------------------------------------

// The depth-averaged factor: the reference concentration over the depth mean of a profile that
// decays exponentially (scale L = eps / ws) from a to the top d of the wave-mixed zone, follows a
// Rouse power law (number R = ws / (kappa u*)) up to m and decays again (scale kappa u* m / ws)
// to the surface.
double profile_2d(double a, double h, double ws, double us, double epsw) {
  const double e = std::max(epsw, 1e-4), up = std::max(us, 0.001), wsp = std::max(ws, 1.1920929e-7);
  const double L = e / wsp, ku = kappa * up, d = std::max(e / ku, a), m = std::max(h / 2.0, d), H = std::max(h, m);
  const double R = ws / ku, E3 = std::exp(-(d - a) / L), P = std::pow(m / d, -R), L2 = kappa * up * m / wsp;
  const double I = (L * (std::exp(-a / L) - std::exp(-d / L)) + E3 * (P * m - d) / (1.0 - R) +
                    P * E3 * L2 * (std::exp(-m / L2) - std::exp(-H / L2))) /
                   h;
  return I > 1.1754944e-38 ? std::min(1.0 / I, 1000.0) : 1.0;
}

TEST_F(Laws, TheDepthAveragedProfileFactorRisesWithTheSettlingVelocity) {
  float prev = 0.0f;
  for (float ws : {1e-5f, 1e-4f, 1e-3f, 5e-3f, 2e-2f}) {
    const float f = fvsed_profile_2d(0.01f, 2.0f, ws, 0.03f, 1e-3f);
    expect_rel(f, profile_2d(0.01, 2.0, ws, 0.03, 1e-3), 1e-4, "factor");
    EXPECT_GT(f, prev) << ws;
    prev = f;
  }
  EXPECT_LE(fvsed_profile_2d(0.01f, 2.0f, 1.0f, 0.001f, 0.0f), 1000.0f);
}

// The layer factors: per layer from the bed up, the concentration under a diffusivity linear in
// height (or uniform) solves ws c + K dc/dz = 0; depfactor is the concentration at the layer's
// bottom over its mean, difffactor the settling flux over the flux the layer means resolve.
void profile_3d(std::vector<double>& dep, std::vector<double>& dif, double a, const std::vector<double>& dz,
                const std::vector<double>& ws, const std::vector<double>& nuf, double epsw) {
  const size_t n = dz.size();
  const double e = std::max(epsw, 1e-4), eps = 1.1920929e-7, tiny = 1.1754944e-38;
  double c0 = 1.0, mprev = 1.0;
  bool mixed = true;
  for (size_t l = n; l-- > 0;) {
    double kb = std::max(nuf[l + 1], 1e-4), kt = std::max(nuf[l], 1e-4);
    if (mixed) {
      kt = std::max(kt, e);
      kb = std::max(kb, e);
      mixed = std::max(kb, kt) <= e;
    }
    double D = dz[l];
    if (l == n - 1) {
      const double f = std::min(a / D, 1.0);
      D = std::max(D - a, eps);
      kb += f * (kt - kb);
    }
    const double g = (kt - kb) / D, w = ws[l];
    double J = 0.0, top = 0.0;
    if (std::fabs(g) >= eps) {
      const double p = -w / g, ktop = g * D + kb;
      J = ktop > eps ? ktop * std::pow(ktop / kb, p) / (g - w) - kb / (g - w) : -kb / (g - w);
      top = ktop > eps ? c0 * std::pow(ktop / kb, p) : 0.0;
    } else {
      const double lam = kb / w;
      J = lam * (std::exp(-a / lam) - std::exp(-(D + a) / lam));
      top = c0 * std::exp(-D / lam);
    }
    const double m = J * c0 / D;
    const double G = l == n - 1 ? (m - 1.0) / D : 2.0 * (m - mprev) / (dz[l + 1] + dz[l]);
    dep[l] = m <= tiny ? 1.0 : std::clamp(c0 / m, 1.0, 1000.0);
    dif[l] = std::fabs(G) <= tiny ? 1.0 : std::clamp(-(w * c0 / kb) / G, 1.0, 1000.0);
    mprev = m;
    c0 = top;
  }
}

TEST_F(Laws, TheLayerProfileFactorsSolveTheSettlingDiffusionBalance) {
  const std::vector<double> dz{0.5, 0.8, 0.7}, ws{2e-3, 2e-3, 2e-3};
  for (const std::vector<double>& nuf : {std::vector<double>{0.0, 0.004, 0.006, 0.002},
                                         std::vector<double>{0.003, 0.003, 0.003, 0.003}}) {
    std::vector<double> dep(3), dif(3);
    profile_3d(dep, dif, 0.05, dz, ws, nuf, 2e-4);
    std::vector<float> dzf(dz.begin(), dz.end()), wsf(ws.begin(), ws.end()), nuff(nuf.begin(), nuf.end()), df(3), ff(3);
    fvsed_profile_3d(df, ff, 0.05f, dzf, wsf, nuff, 2e-4f);
    for (size_t l = 0; l < 3; ++l) {
      expect_rel(df[l], dep[l], 1e-4, "depfactor");
      expect_rel(ff[l], dif[l], 1e-4, "difffactor");
      EXPECT_GE(df[l], 1.0f);
      EXPECT_LE(df[l], 1000.0f);
    }
  }
  // A fraction that does not settle keeps factors of 1.
  std::vector<float> dzf{0.5f, 0.8f}, wsf{0.0f, 0.0f}, nuff{0.0f, 0.004f, 0.002f}, df(2), ff(2);
  fvsed_profile_3d(df, ff, 0.05f, dzf, wsf, nuff, 2e-4f);
  EXPECT_EQ(df, (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(ff, (std::vector<float>{1.0f, 1.0f}));
}

// Where the settling velocity equals the rate at which the diffusivity rises upwards (dK/dz = ws,
// the profile (K/Kb)^-1, whose integral is Kb/ws ln(Kt/Kb)), and depth-averaged where it equals
// kappa u* (R = 1), the factors are those of the profile there: the power-law integrals, taken as
// their quotients, gave NaN (0/0), which stopped a layered reservoir on a smooth state.  Measured
// against the closed form a millionth of the velocity away, where the double-precision quotient
// is still exact to 1e-9.
TEST_F(Laws, TheProfileFactorsAreThoseOfTheProfileWhereTheSettlingMeetsTheMixingsRise) {
  const std::vector<double> dz{1.0, 1.0, 1.0}, nuf{0.0234375, 0.015625, 0.0078125, 0.001};
  const double w = 0.0078125;  // dK/dz of the two upper layers, exactly in single precision
  std::vector<double> dep(3), dif(3);
  profile_3d(dep, dif, 0.05, dz, {w * (1.0 + 1e-6), w * (1.0 + 1e-6), w * (1.0 + 1e-6)}, nuf, 2e-4);
  std::vector<float> dzf(dz.begin(), dz.end()), nuff(nuf.begin(), nuf.end()), wsf(3, static_cast<float>(w)), df(3),
      ff(3);
  fvsed_profile_3d(df, ff, 0.05f, dzf, wsf, nuff, 2e-4f);
  for (size_t l = 0; l < 3; ++l) {
    ASSERT_TRUE(std::isfinite(df[l]) && std::isfinite(ff[l])) << "layer " << l;
    expect_rel(df[l], dep[l], 1e-4, "depfactor");
    expect_rel(ff[l], dif[l], 1e-4, "difffactor");
  }
  const float us = 0.03f, ws = fvglobal_mod::kappa * us;  // R = 1 in single precision
  const float f = fvsed_profile_2d(0.01f, 2.0f, ws, us, 1e-3f);
  ASSERT_TRUE(std::isfinite(f));
  expect_rel(f, profile_2d(0.01, 2.0, ws * (1.0 + 1e-6), us, 1e-3), 1e-4, "depth-averaged factor at R = 1");
}

}  // namespace
