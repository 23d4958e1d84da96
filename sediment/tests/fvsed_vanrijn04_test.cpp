// The van Rijn (2004) external transport model against closed forms: the reference
// concentration and the bed load of a steady current without waves, and the depth integral of
// a uniform concentration over the log velocity profile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "sediment/tests/fvsed_test_globals.hpp"

namespace {

using namespace fvsed_mod;

// One fraction of 0.2 mm sand in 20 m of water under a 1 m/s current: the deep-water wave of the
// no-wave default has kh > 50, so there is no orbital motion at the bed.
struct steady_case {
  float h = 20.0f, U = 1.0f, undertow = 0.0f, H = 0.0f, T = 0.0f, theta = 0.0f, dune = 2.0f;
  float d10 = 1e-4f, d50 = 2e-4f, d90 = 3e-4f, temp = 15.0f, sal = 0.0f;
  std::array<float, 6> fac{1, 1, 1, 1, 1, 1};
  std::vector<float> d{2e-4f}, p{1.0f};
  std::vector<float> run() {
    std::vector<float> r(15, -1.0f);
    vanrijn04(h, U, undertow, H, T, theta, 1, d, p, d10, d50, d90, dune, fac, temp, sal, 0.0f, 0.0f, r);
    return r;
  }
};

// The closed-form chain for that case, in double precision.
struct steady_closed_form {
  double rhow, nu, delta, psi, kscr, kscmr, ksc, dstar, taucr, tauc, ca, a, qb, ws;
  explicit steady_closed_form(const steady_case& s, double kscd = 0.0) {
    const double g = fvglobal_mod::g, rhos = 2650.0, d50 = s.d50, d90 = s.d90, h = s.h, U = s.U;
    const double cl = (s.sal - 0.03) / 1.805, tc = s.temp - 4.0 + 0.4 * cl;
    rhow = 1000.0 + 1.455 * cl - 0.0065 * tc * tc;
    nu = 4e-5 / (20.0 + s.temp);
    delta = (rhos - rhow) / rhow;
    psi = U * U / (delta * g * d50);  // 250 < psi < 550 here
    kscr = std::max(20.0 * d50, d90);
    kscmr = (0.011 - 0.00002 * psi) * h;
    ksc = std::sqrt(kscr * kscr + kscmr * kscmr + kscd * kscd);
    dstar = d50 * std::cbrt(delta * g / (nu * nu));  // between 4 and 10
    taucr = (rhos - rhow) * g * d50 * 0.14 * std::pow(dstar, -0.64);
    // Without waves the apparent roughness is ks,c and the effective stress uses the grain friction.
    const double l90 = std::log10(12.0 * h / d90);
    const double fcp = 0.24 / (l90 * l90);
    tauc = 0.125 * rhow * fcp * U * U;
    const double lam = std::clamp(0.8 + 0.2 * (tauc / taucr - 0.8) / 1.2, 0.8, 1.0);
    a = 0.01;
    ca = 0.015 * (d50 / a) * std::pow((tauc - lam * taucr) / taucr, 1.5) / std::pow(dstar, 0.3);
    // Bed load from the log-law velocity at the reference level, steady over the wave period.
    const double Lh = std::log(30.0 * h / ksc) - 1.0;
    const double ua = U * std::log(30.0 * a / ksc) / Lh;
    const double R = Lh / std::log(30.0 * a / ksc);
    const double tau = 0.5 * rhow * 0.25 * fcp * R * R * ua * ua;
    const double lt = std::clamp(0.8 + 0.2 * (tau / taucr - 0.8) / 1.2, 0.8, 1.0);
    const double q = 0.5 * rhos * d50 * std::sqrt(tau / rhow) * ((tau - lt * taucr) / taucr) / std::pow(dstar, 0.3);
    qb = 202.0 / 200.0 * q;
    // Settling of the suspended size, finer than d50 below a mobility of 550.
    const double ds = (1.0 + 0.0006 * (d50 / s.d10 - 1.0) * (psi - 550.0)) * d50;
    ws = (10.0 * nu / ds) * (std::sqrt(1.0 + 0.01 * delta * g * ds * ds * ds / (nu * nu)) - 1.0);
  }
};

void expect_rel(float got, double want, double tol, const char* what) {
  EXPECT_NEAR(got, want, std::fabs(want) * tol) << what;
}

class VanRijn04 : public ::testing::Test {
 protected:
  void SetUp() override {
    set_sediment_test_globals();
  }
};

TEST_F(VanRijn04, SteadyCurrentGivesTheHandComputedRoughnessStressReferenceConcentrationAndBedLoad) {
  steady_case s;
  const std::vector<float> r = s.run();
  const steady_closed_form f(s);
  expect_rel(r[0], f.ksc, 2e-4, "ks,c");
  expect_rel(r[1], f.kscr, 1e-5, "ks,w,r");
  expect_rel(r[2], f.ksc, 2e-4, "ka");
  expect_rel(r[3], f.a, 1e-6, "reference level");
  expect_rel(r[4], f.tauc, 1e-4, "current stress");
  EXPECT_EQ(r[5], 0.0f);
  expect_rel(r[6], f.tauc, 1e-4, "combined stress");
  EXPECT_GT(r[7], 0.0f);
  expect_rel(r[13], 2650.0 * f.ca, 1e-3, "reference concentration");
  expect_rel(r[10], f.qb, 1e-3, "bed load");
  EXPECT_NEAR(r[11], 0.0f, 1e-3f);  // along the current
  expect_rel(r[12], f.ws, 1e-4, "settling velocity of the suspended size");
  // No orbital motion: the defaults of the no-wave inputs come back.
  EXPECT_EQ(s.T, 1.0f);
  EXPECT_NEAR(s.H, 0.004f, 1e-9f);
  EXPECT_NEAR(s.theta, 1.5707964f, 1e-6f);
}

TEST_F(VanRijn04, UniformConcentrationIntegratesOverTheLogProfile) {
  // Settling made negligible: the profile stays at the reference concentration, so the
  // current-related suspended load is c_a times the depth integral of the log profile.
  steady_case s;
  s.fac[0] = 1e-6f;
  const std::vector<float> r = s.run();
  const double ksc = r[0], a = r[3], h = s.h;
  const double Lh = std::log(30.0 * h / ksc) - 1.0;
  auto prim = [&](double z) { return z * (std::log(30.0 * z / ksc) - 1.0); };
  const double qc = r[13] * s.U / Lh * (prim(h) - prim(a));
  expect_rel(r[8] - r[10], qc, 5e-3, "current-related suspended load");
}

TEST_F(VanRijn04, DuneRoughnessIsOnForSwitchValuesUpToOne) {
  for (const float dune : {0.0f, 1.0f, 2.0f}) {
    steady_case s;
    s.dune = dune;
    const std::vector<float> r = s.run();
    const steady_closed_form base(s);
    const double kscd = dune <= 1.0f ? (0.048 - 0.00008 * base.psi) * s.h : 0.0;
    expect_rel(r[0], steady_closed_form(s, kscd).ksc, 2e-4, "ks,c with dunes");
  }
}

TEST_F(VanRijn04, ResultsVanishBelowFiveMillimetresOfWater) {
  for (const float h : {0.004f, 0.005f}) {
    steady_case s;
    s.h = h;
    const std::vector<float> r = s.run();
    if (h < 0.005f) {
      for (float v : r) EXPECT_EQ(v, 0.0f);
    } else {
      for (float v : r) EXPECT_TRUE(std::isfinite(v));
      EXPECT_GT(r[0], 0.0f);
    }
  }
}

TEST_F(VanRijn04, WavesAndUndertowGiveFiniteLoadsAndAFractionWithoutShareGetsNone) {
  steady_case s;
  s.h = 2.0f;
  s.H = 0.8f;
  s.T = 8.0f;
  s.theta = 30.0f;
  s.undertow = 9.0f;
  s.d = {1.5e-4f, 3e-4f};
  s.p = {1.0f, 0.0f};
  std::vector<float> r(22, -1.0f);
  vanrijn04(s.h, s.U, s.undertow, s.H, s.T, s.theta, 2, s.d, s.p, s.d10, s.d50, s.d90, s.dune, s.fac, s.temp, s.sal,
            0.01f, 0.0f, r);
  for (float v : r) EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(r[5], 0.0f);  // wave stress
  EXPECT_GT(r[8], 0.0f);  // total load of fraction 1
  for (int e : {16, 18, 21, 22}) EXPECT_EQ(r[static_cast<size_t>(e - 1)], 0.0f) << "element " << e;
  EXPECT_GT(r[19], 0.0f);  // its settling velocity is still set
  // The undertow off (8.9 is not the switch value) changes the loads.
  float H = 0.8f, T = 8.0f, th = 30.0f;
  std::vector<float> r2(22, -1.0f);
  vanrijn04(s.h, s.U, 8.9f, H, T, th, 2, s.d, s.p, s.d10, s.d50, s.d90, s.dune, s.fac, s.temp, s.sal, 0.01f, 0.0f, r2);
  EXPECT_NE(r[8], r2[8]);
}

}  // namespace
