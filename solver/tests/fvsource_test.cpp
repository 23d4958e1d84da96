// Momentum sources against closed forms: Manning friction equals Manning's law and decays a
// current as u0 / (1 + k u0 t); the log law of a roughness height; Coriolis turns a current
// clockwise at rate f without changing its speed; dry columns, covers and the wave force.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "fvc/include/fvsource_arith.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/fvsource_mod.hpp"

namespace {

// Single-layer columns: NL = 1, idx3 = identity.
struct columns {
  explicit columns(int n, int nu = 3) : NC2(n) {
    U.allocate(nu, n);
    S.allocate(nu, n);
    dZ.allocate(n);
    Sf.allocate(n);
    utau.allocate(n);
    rough.allocate(n);
    NL.allocate(n);
    idx3.allocate(n);
    idx2.allocate(n);
    for (int i = 1; i <= n; ++i) NL(i) = 1, idx3(i) = idx2(i) = i;
  }
  void set(int i, float h, float u, float v) {
    U(1, i) = h;
    U(2, i) = h * u;
    U(3, i) = h * v;
    dZ(i) = h;
  }
  int NC2;
  fv::farray<float, 2> U, S;
  fv::farray<float> dZ, Sf, utau, rough;
  fv::farray<int32_t> NL, idx3, idx2;
};

class SourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fvctrl_type::fvctrl ctrl;
    fvglobal_mod::fvinitglobal(ctrl);
  }
};

TEST_F(SourceTest, ManningFrictionIsManningsLawAndDecaysACurrentAsTheClosedForm) {
  const float g = fvglobal_mod::g;
  columns c(3);
  const float h = 2.0f, n = 0.03f;
  for (int i = 1; i <= 3; ++i) c.rough(i) = n;
  c.set(1, h, 1.5f, 0.0f);
  c.set(2, h, 0.3f, -0.4f);
  c.set(3, fvglobal_mod::hdry, 1.0f, 0.0f);  // exactly the dry depth: no friction
  fvsource_mod::bot_drag_mann(c.Sf, c.utau, c.U, c.rough, 3, c.idx3, c.NL, c.dZ);
  // depth-averaged log law with the Manning roughness height: Sf = -g n^2 |u| / h^(4/3)
  for (int i = 1; i <= 2; ++i) {
    const double speed = std::hypot(c.U(2, i), c.U(3, i)) / h;
    const double want = -g * n * n * speed / std::pow(h, 4.0 / 3.0);
    EXPECT_NEAR(c.Sf(i), want, 2e-5 * std::fabs(want)) << i;
    EXPECT_NEAR(c.utau(i), std::sqrt(g) * n * speed / std::pow(h, 1.0 / 6.0), 2e-5 * speed) << i;
  }
  EXPECT_EQ(c.Sf(3), 0.0f);
  EXPECT_EQ(c.utau(3), 0.0f);

  // du/dt = -k u^2 with k = g n^2 / h^(4/3): u = u0 / (1 + k u0 t); semi-implicit small steps
  columns d(1);
  d.rough(1) = n;
  const double u0 = 2.0, k = g * n * n / std::pow(h, 4.0 / 3.0), dt = 0.1, T = 600.0;
  double u = u0;
  for (double t = 0.0; t < T; t += dt) {
    d.set(1, h, static_cast<float>(u), 0.0f);
    fvsource_mod::bot_drag_mann(d.Sf, d.utau, d.U, d.rough, 1, d.idx3, d.NL, d.dZ);
    u = u / (1.0 - dt * d.Sf(1));
  }
  const double exact = u0 / (1.0 + k * u0 * T);
  EXPECT_NEAR(u, exact, 2e-3 * exact);
}

TEST_F(SourceTest, SmallManningCoefficientsKeepManningsLawDownToNoFrictionAtZero) {
  // Cd = g n^2 / h^(1/3) falls with n: at 10 m depth n = 0.005 and 0.003 (a roughness height far
  // below 2^-23 m) each drag by their own n, and n = 0 (as the materials give it, 2^-23) not at
  // all.  A floor on the roughness height gave all three the drag of n = 0.0093.
  const float g = fvglobal_mod::g, h = 10.0f, u = 7.0f;
  const float ns[] = {0.005f, 0.003f, 1.1920929e-7f};
  columns c(3);
  for (int i = 1; i <= 3; ++i) {
    c.set(i, h, u, 0.0f);
    c.rough(i) = ns[i - 1];
  }
  fvsource_mod::bot_drag_mann(c.Sf, c.utau, c.U, c.rough, 3, c.idx3, c.NL, c.dZ);
  for (int i = 1; i <= 2; ++i) {
    const double n = ns[i - 1], want = -g * n * n * u / std::pow(h, 4.0 / 3.0);
    EXPECT_NEAR(c.Sf(i), want, 1e-4 * std::fabs(want)) << "n " << n;
  }
  EXPECT_EQ(c.Sf(3), 0.0f);
  EXPECT_EQ(c.utau(3), 0.0f);
}

TEST_F(SourceTest, EveryColumnOfALongRunHasTheBitsOfTheFormulaTakenOneColumnAtATime) {
  // 19 columns: two full blocks of the loop and a short one, wet, dry, not-a-number and shallow
  // (below h3d) columns mixed, so a column mixed up with its neighbour or a lane left over shows;
  // a bed so rough under a film that the law's corner holds, one with no roughness, and at the
  // end of the second block a column of two layer cells (taken at its bottom one), the columns
  // after it one cell further on.  Both with the eight-column paths and without them.
  const int n = 19;
  columns c(n + 1);
  for (int i = 1; i <= n + 1; ++i) {
    const float h = i % 5 == 0 ? 0.0f : (i % 7 == 0 ? fvglobal_mod::hdry * 0.5f : 0.05f * static_cast<float>(i));
    c.set(i, h, 0.1f * static_cast<float>(i % 4) - 0.15f, 0.03f * static_cast<float>(i % 3));
    if (i % 3 == 0) c.dZ(i) = 0.5f * h;  // a bottom layer thinner than the column
    c.rough(i) = 0.01f + 0.002f * static_cast<float>(i);
  }
  c.U(1, 11) = std::nanf("");
  c.set(4, 1e-3f, 0.4f, 0.1f);
  c.rough(4) = 0.5f;
  c.rough(13) = 1.1920929e-7f;
  c.NL(16) = 2;  // cells 16 and 17: the same depth, the bottom layer 0.3 of it
  c.set(17, c.U(1, 16), 0.2f, -0.1f);
  c.dZ(16) = 0.7f * c.U(1, 16);
  c.dZ(17) = 0.3f * c.U(1, 16);
  for (int i = 17; i <= n; ++i) c.idx3(i) = i + 1;
  const float kappa = fvglobal_mod::kappa, sqrtg = std::sqrt(fvglobal_mod::g), h3d = fvglobal_mod::h3d;
  const auto expect_columns = [&](bool manning) {
    int rough = 0;
    for (int i = 1; i <= n; ++i) {
      const int kb = c.idx3(i) + c.NL(i) - 1;
      const float h = c.U(1, kb);
      float sf = 0.0f, ut = 0.0f;
      if (h > fvglobal_mod::hdry) {
        if (manning) {
          fvsource_arith::manning_drag(sf, ut, h, c.dZ(kb), c.U(2, kb), c.U(3, kb), c.rough(i), h3d, kappa, sqrtg);
        } else {
          fvsource_arith::ks_drag(sf, ut, h, c.dZ(kb), c.U(2, kb), c.U(3, kb),
                                  fvsource_arith::roughness_height(c.rough(i)), h3d, kappa);
        }
      }
      rough += sf < 0.0f;
      EXPECT_EQ(std::bit_cast<uint32_t>(c.Sf(i)), std::bit_cast<uint32_t>(sf)) << (manning ? "n " : "ks ") << i;
      EXPECT_EQ(std::bit_cast<uint32_t>(c.utau(i)), std::bit_cast<uint32_t>(ut)) << (manning ? "n " : "ks ") << i;
    }
    EXPECT_GT(rough, n / 2);
  };
  for (const bool lanes : {true, false}) {
    SCOPED_TRACE(lanes ? "eight columns at a time" : "one column at a time");
    fvflux_mod::fvflux_avx2_allow(lanes);
    c.Sf.fill(std::nanf(""));
    fvsource_mod::bot_drag_mann(c.Sf, c.utau, c.U, c.rough, n, c.idx3, c.NL, c.dZ);
    expect_columns(true);
    fvsource_mod::bot_drag_ks(c.Sf, c.utau, c.U, c.rough, n, c.idx3, c.NL, c.dZ);
    expect_columns(false);
  }
  fvflux_mod::fvflux_avx2_allow(true);
}

TEST(SourceArith, CubeRootIsTheNearestFloatToTheTrueRoot) {
  // films of 1e-9 m to 1e6 m of water, across every binade and within them
  for (float x = 1.0e-9f; x < 1.0e6f; x *= 1.37f) {
    for (const float y : {x, std::nextafter(x, 0.0f), std::nextafter(x, 2.0f * x)}) {
      const float r = fvsource_arith::cube_root(y);
      const double exact = std::cbrt(static_cast<double>(y));
      const double ulp = std::nextafter(r, 2.0f * r) - r;
      EXPECT_LE(std::fabs(r - exact), 0.5 * ulp) << y;
    }
  }
}

TEST_F(SourceTest, ManningOverTheWholeDepthIsTheLogLawOfItsRoughnessHeight) {
  // The friction taken straight from Manning's law against the log law of the roughness height
  // that stands for n, over thin films to deep water and smooth to vegetated beds, including the
  // two corners where the log law itself is taken: a very rough bed under a film (the height's
  // tenth above the depth, L held at ln 1.1) and a very smooth deep bed (the height underflows:
  // no friction in both).
  const float kappa = fvglobal_mod::kappa, sqrtg = std::sqrt(fvglobal_mod::g);
  const float hs[] = {2.0e-5f, 3.0e-4f, 0.01f, 0.3f, 2.0f, 40.0f};
  const float ns[] = {0.001f, 0.0025f, 0.012f, 0.035f, 0.15f, 0.6f, 2.0f};
  int capped = 0, smooth = 0;
  for (const float h : hs) {
    for (const float n : ns) {
      const float qx = 0.7f * h, qy = -0.2f * h;
      const float ks = fvsource_arith::manning_ks(h, n, kappa, sqrtg);
      float sf = 0.0f, ut = 0.0f, sf0 = 0.0f, ut0 = 0.0f;
      const bool rough = fvsource_arith::manning_drag(sf, ut, h, h, qx, qy, n, 0.0f, kappa, sqrtg);
      ASSERT_EQ(rough, fvsource_arith::rough(ks)) << "h " << h << " n " << n;
      if (!rough) {
        ++smooth;
        continue;
      }
      if (ks / 10.0f > h) ++capped;
      fvsource_arith::log_law_drag(sf0, ut0, h, h, qx, qy, ks, 0.0f, kappa);
      EXPECT_NEAR(sf, sf0, 1e-5f * std::fabs(sf0)) << "h " << h << " n " << n;
      EXPECT_NEAR(ut, ut0, 1e-5f * ut0) << "h " << h << " n " << n;
    }
  }
  EXPECT_GT(capped, 0);
  EXPECT_GT(smooth, 0);
}

TEST_F(SourceTest, RoughnessHeightFollowsTheLogLawAndZeroRoughnessHasNoFriction) {
  const float kappa = fvglobal_mod::kappa;
  columns c(3);
  c.set(1, 1.0f, 1.0f, 0.0f);
  c.rough(1) = 0.05f;
  c.set(2, 0.002f, 0.5f, 0.0f);  // thinner than ks/10: the layer counts as ks/10
  c.rough(2) = 0.05f;
  c.set(3, 1.0f, 1.0f, 0.0f);
  c.rough(3) = 0.0f;
  fvsource_mod::bot_drag_ks(c.Sf, c.utau, c.U, c.rough, 3, c.idx3, c.NL, c.dZ);
  const double cd1 = std::pow(kappa / std::log(11.0 * 1.0 / 0.05), 2);
  EXPECT_NEAR(c.Sf(1), -cd1 * 1.0 / 1.0, 1e-6);
  EXPECT_NEAR(c.utau(1), std::sqrt(cd1), 1e-6);
  const double cd2 = std::pow(kappa / std::log(1.1), 2);
  EXPECT_NEAR(c.Sf(2), -cd2 * 0.5 / 0.005, 1e-4 * cd2 * 100.0);
  EXPECT_EQ(c.Sf(3), 0.0f);
  EXPECT_EQ(c.utau(3), 0.0f);

  // biological drag adds cb |u| / h and combines the friction velocities
  std::vector<double> bio = {0.01, -1.0, 0.0};
  const float sf1 = c.Sf(1), ut1 = c.utau(1);
  fvsource_mod::bot_drag_bio(c.Sf, c.utau, c.U, bio, 3, c.idx3, c.NL, c.dZ);
  EXPECT_NEAR(c.Sf(1), sf1 - 0.01, 1e-6);
  EXPECT_NEAR(c.utau(1), std::sqrt(ut1 * ut1 + 0.01), 1e-6);
}

TEST_F(SourceTest, CoriolisTurnsACurrentClockwiseWithoutChangingItsSpeed) {
  fvglobal_mod::fcor = 1.0e-4f;
  const double f = fvglobal_mod::fcor, h = 3.0;
  columns c(2);
  // inertial oscillation du/dt = f v, dv/dt = -f u, integrated with the midpoint rule
  double u = 0.5, v = 0.0;
  const double dt = 60.0, T = 6.0 * 3600.0;
  auto rhs = [&](double uu, double vv, double& du, double& dv) {
    c.S.fill(0.0f);
    c.set(1, static_cast<float>(h), static_cast<float>(uu), static_cast<float>(vv));
    fvsource_mod::coriolis(c.S, c.U, 1, 1, c.idx3, c.NL, c.dZ);
    du = c.S(2, 1) / h;
    dv = c.S(3, 1) / h;
  };
  for (double t = 0.0; t < T - 1e-9; t += dt) {
    double du, dv;
    rhs(u, v, du, dv);
    double um = u + 0.5 * dt * du, vm = v + 0.5 * dt * dv;
    rhs(um, vm, du, dv);
    u += dt * du;
    v += dt * dv;
  }
  EXPECT_NEAR(u, 0.5 * std::cos(f * T), 1e-5);
  EXPECT_NEAR(v, -0.5 * std::sin(f * T), 1e-5);
  EXPECT_NEAR(std::hypot(u, v), 0.5, 1e-5);

  // a column at the wet depth gets nothing; the per-column parameter of a spherical mesh
  c.S.fill(0.0f);
  c.set(1, fvglobal_mod::hwet, 1.0f, 1.0f);
  c.set(2, 2.0f, 1.0f, 0.0f);
  fv::farray<float> fc(2);
  fc(1) = fc(2) = -2.0e-4f;
  fvsource_mod::coriolis_sph(c.S, c.U, fc, 2, 2, c.idx2, c.idx3, c.NL, c.dZ);
  EXPECT_EQ(c.S(2, 1), 0.0f);
  EXPECT_EQ(c.S(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(c.S(3, 2), 2.0e-4f * 2.0f);
}

TEST_F(SourceTest, SurfaceCoverAndWaveForceAddToTheExplicitSources) {
  const float kappa = fvglobal_mod::kappa;
  columns c(2);
  c.set(1, 2.0f, 1.0f, 0.0f);
  c.set(2, 2.0f, 1.0f, 0.0f);
  c.rough(1) = 0.1f;
  c.rough(2) = 0.0f;  // no cover
  fvsource_mod::surf_drag(c.S, c.utau, c.U, c.rough, 2, c.idx3, c.NL, c.dZ);
  const double cd = std::pow(kappa / std::log(11.0 * 2.0 / 0.1), 2);
  EXPECT_NEAR(c.S(2, 1), -cd * 1.0 * 2.0 / 2.0, 1e-6);
  EXPECT_NEAR(c.utau(1), std::sqrt(cd), 1e-6);
  EXPECT_EQ(c.S(2, 2), 0.0f);
  EXPECT_EQ(c.utau(2), 0.0f);

  c.S.fill(0.0f);
  fv::farray<float, 2> wave(12, 2);
  wave(6, 1) = wave(6, 2) = 2.0f;
  wave(7, 1) = wave(7, 2) = -1.0f;
  c.set(2, 0.005f, 0.0f, 0.0f);  // below the wave depth
  fvsource_mod::wave_stress(c.S, c.U, wave, 2, 2, c.idx2, c.idx3, c.NL, c.dZ);
  EXPECT_FLOAT_EQ(c.S(2, 1), 2.0f / 1000.0f);
  EXPECT_FLOAT_EQ(c.S(3, 1), -1.0f / 1000.0f);
  EXPECT_EQ(c.S(2, 2), 0.0f);
}

}  // namespace
