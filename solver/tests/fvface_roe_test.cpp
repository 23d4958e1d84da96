// The depth-averaged Roe flux of one face: well-balanced still water over bed steps (also with a
// dry side), consistency with the physical flux, the entropy fix at a transonic rarefaction
// against the exact sonic flux, the dry-side guards, bed-step blocking and inactive faces.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvflux_mod.hpp"

namespace {

using v3 = std::array<float, 3>;
using v2 = std::array<float, 2>;

struct result {
  v3 fl{}, fr{};
  v2 dt{};
};

class RoeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fvctrl_type::fvctrl ctrl;
    fvglobal_mod::fvinitglobal(ctrl);
  }
  // One face: states (h, hu, hv) in the mesh frame, normal n, bed step b, pressure term dp; the
  // cells' own states a1, b1 (by default the face's states, as at first order).
  static result flux(v3 a, v3 b, v2 n, float step, float dp = 0.0f, float cfl_dx = 2.0f, const v3* a1 = nullptr,
                     const v3* b1 = nullptr) {
    result r;
    fvflux_mod::external_inviscid_flux_scalar(r.fl, r.fr, r.dt, a, b, a1 != nullptr ? *a1 : a,
                                              b1 != nullptr ? *b1 : b, n, step, dp, cfl_dx);
    return r;
  }
  static float normal(const v3& f, v2 n) { return n[0] * f[1] + n[1] * f[2]; }
  static float tangential(const v3& f, v2 n) { return n[0] * f[2] - n[1] * f[1]; }
  static float g() { return fvglobal_mod::g; }

  /// A column h deep running at u along the normal n.
  static v3 along(float h, float u, v2 n) { return v3{h, u * h * n[0], u * h * n[1]}; }

  struct face_in {
    v3 a, b;
    v2 n;
    float step, dx = 2.0f;
  };
  /// The faces through the blocks of eight and four give the scalar solver's bits.
  static void expect_block_bits(const std::vector<face_in>& faces) {
    const int nf = static_cast<int>(faces.size());
    fv::farray<float, 2> FiL(3, nf), FiR(3, nf), CFL_dt(2, nf), U1(3, nf), U2(3, nf), nn(2, nf);
    fv::farray<float> dZb(nf), dP(nf), CFL_dx(nf);
    fv::farray<fv::flogical> stat(nf);
    for (int f = 1; f <= nf; ++f) {
      const face_in& c = faces[static_cast<size_t>(f - 1)];
      for (int k = 1; k <= 3; ++k) {
        U1(k, f) = c.a[k - 1];
        U2(k, f) = c.b[k - 1];
      }
      nn(1, f) = c.n[0];
      nn(2, f) = c.n[1];
      dZb(f) = c.step;
      dP(f) = 0.0f;
      CFL_dx(f) = c.dx;
      stat(f) = -1;
    }
    fvflux_mod::external_inviscid_flux(FiL, FiR, CFL_dt, U1, U2, U1, U2, nn, dZb, dP, CFL_dx, stat);
    for (int f = 1; f <= nf; ++f) {
      const face_in& c = faces[static_cast<size_t>(f - 1)];
      const result r = flux(c.a, c.b, c.n, c.step, 0.0f, c.dx);
      for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(std::bit_cast<uint32_t>(FiL(m, f)), std::bit_cast<uint32_t>(r.fl[m - 1])) << "face " << f << " " << m;
        EXPECT_EQ(std::bit_cast<uint32_t>(FiR(m, f)), std::bit_cast<uint32_t>(r.fr[m - 1])) << "face " << f << " " << m;
      }
    }
  }
};

TEST_F(RoeTest, StillWaterOverABedStepGivesNoFluxAlsoBesideADryBank) {
  // Levels equal on both sides (or the dry side's bed above the wet side's level).
  struct lake {
    float hL, hR, step;
  };
  const lake cases[] = {{2.0f, 1.0f, 1.0f},    {1.0f, 2.0f, -1.0f},  {5.0f, 0.001f, 4.999f}, {0.3f, 3.3f, -3.0f},
                        {0.5f, 0.0f, 1.0f},    {0.0f, 0.5f, -1.0f},  {0.5f, 0.0f, 0.5f},     {1.0f, 1.0f, 0.0f},
                        {0.02f, 0.0f, 0.3f}};
  for (const v2 n : {v2{1.0f, 0.0f}, v2{0.6f, 0.8f}, v2{-0.8f, 0.6f}}) {
    for (const lake& c : cases) {
      const result r = flux({c.hL, 0.0f, 0.0f}, {c.hR, 0.0f, 0.0f}, n, c.step);
      const float h = std::max(c.hL, c.hR);
      const float tol = 8.0f * 1.1920929e-7f * 0.5f * g() * h * h;  // rounding of the hydrostatic terms
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.fl[k], 0.0f, tol) << "hL " << c.hL << " hR " << c.hR << " step " << c.step << " k " << k;
        EXPECT_NEAR(r.fr[k], 0.0f, tol) << "hL " << c.hL << " hR " << c.hR << " step " << c.step << " k " << k;
      }
    }
  }
}

// Still water whose stored depths and beds put the two levels a rounding apart: each side's
// normal momentum flux is the pressure of that level jump, g/4 (hL + hR)(etaR - etaL), to the
// rounding of the jump itself.  Summed as hydrostatic terms of g h^2 / 2 it carried their rounding
// instead (some 1e-6 at depths of 1 to 3 m), different on every face, which drove a steady
// circulation over any uneven bed.
TEST_F(RoeTest, StillWaterPassesThePressureOfItsLevelJumpAndNoRoundingOfItsDepths) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  double worst = 0.0, largest_pressure = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const float level = 0.5f + 2.0f * u(rng), zL = -1.0f + u(rng), zR = zL + 0.8f * (u(rng) - 0.5f);
    const float hL = level - zL, hR = level - zR, step = zR - zL;
    const float a = 6.2831853f * u(rng);
    const v2 n{std::cos(a), std::sin(a)};
    const result r = flux({hL, 0.0f, 0.0f}, {hR, 0.0f, 0.0f}, n, step);
    const double jump = (static_cast<double>(hR) + zR) - (static_cast<double>(hL) + zL);
    const double p = 0.25 * g() * (static_cast<double>(hL) + hR) * jump;
    largest_pressure = std::max(largest_pressure, std::fabs(p));
    for (const float f : {normal(r.fl, n), normal(r.fr, n)}) worst = std::max(worst, std::fabs(f - p) / (1e-30 + std::fabs(p)));
    for (const float f : {tangential(r.fl, n), tangential(r.fr, n)}) EXPECT_LE(std::fabs(f), 1e-6 * std::fabs(p));
  }
  EXPECT_LT(worst, 1e-6) << "relative to the level jump's pressure, the largest " << largest_pressure;
  EXPECT_GT(largest_pressure, 0.0);  // the stored levels do differ
}

// Across a bed step the shear of two cells of still or slow water is damped, down the gradient, at a
// speed that grows with the step over the mean depth; a level bed, a current the same on both
// sides and water faster than the damping speed are left as they were.
TEST_F(RoeTest, AShearOfSlowWaterAcrossABedStepIsDampedAndAUniformOrFasterCurrentOrALevelBedIsNot) {
  const v2 n{0.6f, 0.8f}, t{-0.8f, 0.6f};
  const float level = 1.5f, vL = 2e-4f, vR = 6e-4f;
  const auto along = [&](float h, float v) { return v3{h, h * v * t[0], h * v * t[1]}; };
  // In still water the tangential momentum that the depth jump's waves carry cancels the step's
  // source: all the tangential flux there is the damping.
  float last = 0.0f;
  for (const float step : {0.0f, 0.1f, 0.3f, 0.6f}) {
    const float hL = level, hR = level - step;
    const float damping = tangential(flux(along(hL, vL), along(hR, vR), n, step).fl, n);  // out of the slower cell
    // the damping is some 1e-6 here; the rounding of the still-water terms some 1e-11
    if (step == 0.0f) {
      EXPECT_NEAR(damping, 0.0f, 2e-9f);
    } else {
      EXPECT_LT(damping, 1.5f * last - 2e-8f) << step;
    }
    last = damping;
    const result shear = flux(along(hL, vL), along(hR, vR), n, step);
    EXPECT_EQ(tangential(shear.fl, n), -tangential(shear.fr, n)) << step;  // what one side loses the other gains
    EXPECT_NEAR(tangential(flux(along(hL, vL), along(hR, vL), n, step).fl, n), 0.0f, 2e-9f) << step;
    EXPECT_NEAR(tangential(flux(along(hL, 100.0f * vL), along(hR, 100.0f * vR), n, step).fl, n), 0.0f, 2e-7f)
        << "a current of centimetres a second, " << step;
  }
  // A reconstruction that turns the cells' shear round at the face takes no damping from it.
  const float step = 0.3f;
  const v3 cl = along(level, vL), cr = along(level - step, vR);
  const result turned = flux(along(level, vR), along(level - step, vL), n, step, 0.0f, 2.0f, &cl, &cr);
  const result own = flux(along(level, vR), along(level - step, vL), n, step);
  EXPECT_NEAR(tangential(turned.fl, n), 0.0f, 2e-9f);
  EXPECT_GT(tangential(own.fl, n), 2e-8f);  // the turned shear, the cells' own, is damped the other way
}

TEST_F(RoeTest, EqualStatesGiveThePhysicalFluxLessTheOwnPressure) {
  const v2 n{0.6f, 0.8f};
  for (const v3 s : {v3{1.5f, 0.8f * 1.5f, -0.3f * 1.5f}, v3{0.4f, 3.0f * 0.4f, 1.0f * 0.4f}}) {
    const result r = flux(s, s, n, 0.0f);
    const double h = s[0], u = s[1] / h, v = s[2] / h;
    const double un = n[0] * u + n[1] * v, ut = n[0] * v - n[1] * u;
    const double F[3] = {h * un, n[0] * h * un * un - n[1] * h * un * ut, n[1] * h * un * un + n[0] * h * un * ut};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(r.fl[k], F[k], 2e-6 * (1.0 + std::fabs(F[k]))) << k;
      EXPECT_NEAR(r.fr[k], -F[k], 2e-6 * (1.0 + std::fabs(F[k]))) << k;
    }
    // wave limit: the faster acoustic wave |un| + c; advective limit: |un|
    const double c = std::sqrt(g() * h);
    EXPECT_NEAR(r.dt[0], 2.0 / (std::fabs(un) + c), 1e-5);
    EXPECT_NEAR(r.dt[1], 2.0 / std::fabs(un), 1e-5);
  }
}

TEST_F(RoeTest, EntropyFixOpensATransonicRarefactionNearTheExactSonicFlux) {
  // Left water leaving to the left faster than its wave speed, right water at rest, flat bed:
  // the face lies inside the right-going rarefaction, where u = -c and u - 2c = -2 cR, so the
  // exact Godunov mass flux is h u = -(2 cR / 3)^3 / g.  Roe's linearisation without the fix
  // gives -0.13 here (an expansion shock); with it about -0.78.
  const float cR = std::sqrt(g());
  const double exact = -std::pow(2.0 * cR / 3.0, 3) / g();
  const result r = flux({1.0f, -6.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, 0.0f);
  EXPECT_NEAR(r.fl[0], exact, 0.2 * std::fabs(exact));
  EXPECT_FLOAT_EQ(r.fr[0], -r.fl[0]);
  // The mirror image (right water leaving to the right) gives the mirrored flux.
  const result m = flux({1.0f, 0.0f, 0.0f}, {1.0f, 6.0f, 0.0f}, {1.0f, 0.0f}, 0.0f);
  EXPECT_FLOAT_EQ(m.fl[0], -r.fl[0]);
  EXPECT_FLOAT_EQ(m.fl[1], -r.fr[1]);
}

TEST_F(RoeTest, NoMassLeavesADrySideOrClimbsABankAboveTheLevel) {
  const float hdry = fvglobal_mod::hdry;
  // left side exactly at the dry depth, moving fast towards a dry right side
  {
    const result r = flux({hdry, hdry * 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(r.fl[0], 0.0f);
    EXPECT_EQ(r.fr[0], 0.0f);
  }
  // water onto a dry flat bed flows out of the wet side only
  {
    const result r = flux({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, 0.0f);
    EXPECT_GT(r.fl[0], 0.0f);
    EXPECT_EQ(r.fr[0], -r.fl[0]);
  }
  // flow towards a dry bank 1 m above the bed, higher than the energy head 0.5 + u^2/2g:
  // blocked, no mass crosses, the advective limit is that of a face at rest
  {
    const result r = flux({0.5f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, 1.0f);
    EXPECT_EQ(r.fl[0], 0.0f);
    EXPECT_EQ(r.fr[0], 0.0f);
    EXPECT_FLOAT_EQ(r.dt[1], 2.0f / 1.0e-4f);
  }
  // Flows whose head, h + u^2/2g, falls short of a bank with a thin film on it, from either side
  // and in any frame: they meet a wall and pass nothing up the bank, while the film may run down
  // off its edge (the step source carried up to 3.4 m^2/s of the flow up such a bank).  The faces
  // go through the scalar solver and through blocks of eight and four.
  struct blocked {
    float h, u, hbank, ubank, step;
  };
  const blocked cases[] = {{3.095f, 2.936f, 0.015f, 2.19f, 3.706f}, {1.0f, 1.2f, 0.01f, 0.0f, 1.2f},
                           {0.3f, 1.0f, 0.02f, 0.0f, 0.4f},        {0.6f, 1.5f, 0.01f, -0.3f, 0.8f},
                           {2.0f, 3.5f, 0.05f, 1.0f, 2.7f},        {0.5f, 0.5f, 0.2f, 0.0f, 1.0f}};
  std::vector<face_in> faces;
  for (const v2 n : {v2{1.0f, 0.0f}, v2{-0.6f, 0.8f}}) {
    for (const blocked& c : cases) {
      for (const bool flow_left : {false, true}) {
        // the flow's side moves towards the face along the normal (left side) or against it
        const float s = flow_left ? 1.0f : -1.0f;
        const v3 w = along(c.h, s * c.u, n), bank = along(c.hbank, s * c.ubank, n);
        const v3 a = flow_left ? w : bank, b = flow_left ? bank : w;
        const float step = s * c.step;
        const result r = flux(a, b, n, step);
        EXPECT_LE(s * r.fl[0], 0.0f) << c.h << " " << c.u << " " << c.step << " from the left " << flow_left;
        EXPECT_EQ(r.fr[0], -r.fl[0]);
        faces.push_back({a, b, n, step});
      }
    }
  }
  expect_block_bits(faces);
  // an active face between two empty cells: no flow, finite limits from the guarded speed
  {
    const result r = flux({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f}, 0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.fl[k], 0.0f) << k;
    EXPECT_TRUE(std::isfinite(r.dt[0]));
    EXPECT_FLOAT_EQ(r.dt[1], 2.0f / 1.0e-4f);
  }
}

// A flow running at a step above its own level with a head h + u^2/2g only a little above the
// step, a bank steeper than about 1 in 4: what crosses is the critical discharge of the head
// left on top, hc sqrt(g hc) with hc = 2/3 (head - step), and the bank's side takes the momentum
// of that critical flow.  The
// step source passed the flow's whole discharge, 7.7 m^2/s (the first case: a dam break's
// flood at a bank below the dam) against 0.14, at the flow's speed: the bank's film stood above
// the reservoir's level and ran faster than its fall allows.  A flow with the head to spare
// passes as before.  The faces go through the scalar solver and through blocks.
TEST_F(RoeTest, AFlowClimbingABankAboveItsLevelPassesTheCriticalDischargeOfTheHeadLeftOnTop) {
  struct climb {
    float h, u, hbank, step;
  };
  const climb cases[] = {{1.212f, 6.4f, 0.0f, 3.107f}, {0.5f, 3.0f, 0.0f, 0.9f}, {0.2f, 2.0f, 0.0f, 0.35f},
                         {0.8f, 4.0f, 0.004f, 1.3f}};
  std::vector<face_in> faces;
  for (const v2 n : {v2{1.0f, 0.0f}, v2{-0.6f, 0.8f}}) {
    for (const climb& c : cases) {
      for (const bool flow_left : {true, false}) {
        const float s = flow_left ? 1.0f : -1.0f;
        const v3 w = along(c.h, s * c.u, n), bank{c.hbank, 0.0f, 0.0f};
        const v3 a = flow_left ? w : bank, b = flow_left ? bank : w;
        const float dx = 0.5f;  // the face's length scale: every step here is steep
        const result r = flux(a, b, n, s * c.step, 0.0f, dx);
        const float hc = 2.0f / 3.0f * (c.h + c.u * c.u / (2.0f * g()) - c.step);
        const float qc = hc * std::sqrt(g() * hc);
        ASSERT_LT(qc, c.h * c.u);
        EXPECT_NEAR(s * r.fl[0], qc, 0.05f * qc) << c.h << " " << c.u << " " << c.step << " from the left " << flow_left;
        EXPECT_EQ(r.fr[0], -r.fl[0]);
        // the bank's side: the critical flow's momentum, hc uc^2 + g hc^2 / 2 = 1.5 qc uc
        const float mom = std::fabs(normal(flow_left ? r.fr : r.fl, n));
        EXPECT_NEAR(mom, 1.5f * qc * std::sqrt(g() * hc), 0.1f * qc * std::sqrt(g() * hc)) << c.h << " " << c.u;
        // the flow's side loses its own momentum flux h u^2 at the step, as at a wall
        const float lost = std::fabs(normal(flow_left ? r.fl : r.fr, n));
        EXPECT_NEAR(lost, c.h * c.u * c.u, 0.1f * c.h * c.u * c.u) << c.h << " " << c.u;
        faces.push_back({a, b, n, s * c.step, dx});
      }
    }
  }
  expect_block_bits(faces);
  // a flow with head to spare passes its own discharge as over a level bed's dry front
  {
    const result r = flux({0.1f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f}, 0.5f, 0.0f, 0.5f);
    EXPECT_GT(r.fl[0], 0.4f);
  }
}

// A column on a bank's shelf, thinner than the shelf's height above the deep side's bed,
// with the deep side's level above the shelf: the face passes what the water above the shelf
// carries.  The step source's linearisation took the deep side's wave speed and drained the
// shelf's column at 2.5 times its own discharge (the first case, a bank beside the flood below
// a dam: 18.3 against 7.3 m^2/s), and its speed grew by 9 m/s in a third of a second.  So does
// a shelf of any slope beside water more than ten times deeper whose level lies below the
// column's (the gentle cases, dx the face's length scale): on the Malpasset reservoir's rim a
// 0.15 m column running at 2.8 m/s off a shelf 5 m above the draining reservoir (the fourth
// case) drained at 1.81 m^2/s, four times its own discharge, against a momentum flux of -4.8
// m^3/s^2 that pulled it into the reservoir, and it ran at 1.09 times Ritter's front for its
// whole fall.  Still water on the shelf stays at rest.  The faces go through the scalar solver
// and through blocks.
TEST_F(RoeTest, AColumnOnASteepShelfBesideDeepWaterPassesWhatItsOwnWaterCarries) {
  struct shelf {
    float thin, u_thin, deep, u_deep, step, dx = 2.0f;
  };
  const shelf cases[] = {
      {0.961f, 7.57f, 8.177f, 2.48f, 7.375f},   {0.5f, 3.0f, 6.0f, 0.0f, 5.2f},
      {0.3f, 2.0f, 2.5f, 1.0f, 2.3f},           {0.149f, 2.76f, 5.056f, 0.45f, 5.03f, 14.0f},
      {0.12f, 1.0f, 5.09f, 0.0f, 5.03f, 14.0f}, {0.2f, 1.5f, 2.3f, 0.5f, 2.2f, 14.0f},
      {0.05f, 0.5f, 1.0f, 0.2f, 0.99f, 14.0f}};
  std::vector<face_in> faces;
  for (const v2 n : {v2{1.0f, 0.0f}, v2{0.6f, -0.8f}}) {
    for (const shelf& c : cases) {
      for (const bool thin_left : {true, false}) {
        // both run from the shelf towards the deep side
        const float s = thin_left ? 1.0f : -1.0f;
        const v3 thin = along(c.thin, s * c.u_thin, n), deep = along(c.deep, s * c.u_deep, n);
        const v3 a = thin_left ? thin : deep, b = thin_left ? deep : thin;
        const float step = -s * c.step;
        const result r = flux(a, b, n, step, 0.0f, c.dx);
        const float own = c.thin * c.u_thin, above = c.deep - c.step;
        // at most the shelf column's discharge and its dam break onto the layer above the shelf
        const float bound =
            own + 8.0f / 27.0f * std::sqrt(g()) * std::pow(std::max(c.thin - above, 0.0f), 1.5f);
        EXPECT_GT(s * r.fl[0], 0.0f) << c.thin << " on " << c.step << " left " << thin_left;
        EXPECT_LT(s * r.fl[0], 1.05f * bound) << c.thin << " on " << c.step << " left " << thin_left;
        EXPECT_EQ(r.fr[0], -r.fl[0]);
        // the column's water leaves with its momentum: no pull towards the deep side
        EXPECT_GT(s * normal(thin_left ? r.fl : r.fr, n), 0.0f)
            << c.thin << " on " << c.step << " left " << thin_left;
        // at rest with one level: nothing moves
        const v3 still_thin{c.thin, 0.0f, 0.0f}, still_deep{c.thin + c.step, 0.0f, 0.0f};
        const result z = thin_left ? flux(still_thin, still_deep, n, step, 0.0f, c.dx)
                                   : flux(still_deep, still_thin, n, step, 0.0f, c.dx);
        EXPECT_NEAR(z.fl[0], 0.0f, 1e-5f);  // the levels agree to their rounding
        faces.push_back({a, b, n, step, c.dx});
      }
    }
  }
  expect_block_bits(faces);
}

// A sheet on a bank above a lake whose level lies below the bank: the sheet's water falls off the
// edge as a dam break of its own depth onto a dry bed, whatever the depth of the lake below.  The
// step source's linearisation gave a 5 cm sheet above a 40 m lake 34 times Ritter's flux, and the
// sheet's side a momentum flux of 4.9 m^3/s^2 (its speed grew by metres a second a step).
TEST_F(RoeTest, ASheetAboveALakeDrainsAsItsOwnDamBreakWhateverTheLakesDepth) {
  struct perched {
    float sheet, lake, gap;  // the lake's level lies gap below the sheet's bed
  };
  const perched cases[] = {{0.05f, 40.0f, 0.5f}, {0.05f, 5.0f, 2.0f}, {0.5f, 40.0f, 0.1f}, {0.5f, 0.02f, 3.0f}};
  for (const v2 n : {v2{1.0f, 0.0f}, v2{0.6f, -0.8f}}) {
    for (const perched& c : cases) {
      for (const bool sheet_left : {true, false}) {
        const float s = sheet_left ? 1.0f : -1.0f;
        const v3 sheet{c.sheet, 0.0f, 0.0f}, lake{c.lake, 0.0f, 0.0f}, dry{0.0f, 0.0f, 0.0f};
        const float step = -s * (c.lake + c.gap);  // the lake's bed below the sheet's
        const result r = sheet_left ? flux(sheet, lake, n, step) : flux(lake, sheet, n, step);
        const result d = sheet_left ? flux(sheet, dry, n, 0.0f) : flux(dry, sheet, n, 0.0f);
        const v3& got = sheet_left ? r.fl : r.fr;
        const v3& want = sheet_left ? d.fl : d.fr;
        for (int k = 0; k < 3; ++k)
          EXPECT_FLOAT_EQ(got[k], want[k]) << c.sheet << " above " << c.lake << " left " << sheet_left << " k " << k;
        const float ritter = 8.0f / 27.0f * std::sqrt(g()) * std::pow(c.sheet, 1.5f);
        EXPECT_GT(s * r.fl[0], ritter);
        EXPECT_LT(s * r.fl[0], 1.25f * ritter);
        EXPECT_EQ(r.fr[0], -r.fl[0]);
      }
    }
  }
}

// A face along a stream: equal depths, no normal flow, the tangential velocity differing across
// it.  Plain Roe exchanges no tangential momentum (the shear wave moves at the normal speed 0).
// Where the stream along the face is supercritical the shear wave is damped, down the gradient
// (the faster side gives momentum to the slower), by half the speed in excess of the waves'.
TEST_F(RoeTest, AFaceAlongASupercriticalStreamDampsItsShearWaveAndASubcriticalOneDoesNot) {
  const float h = 0.08f, c = std::sqrt(g() * h);
  for (const float speed : {0.5f * c, 0.99f * c, 1.5f * c, 3.0f * c}) {
    const float uL = speed + 0.05f, uR = speed - 0.05f;
    // normal (0, 1): the stream runs along x, tangential to the face
    const result r = flux({h, h * uL, 0.0f}, {h, h * uR, 0.0f}, {0.0f, 1.0f}, 0.0f);
    const float excess = std::max(0.0f, speed - c);
    const float expected = 0.25f * excess * (h * uL - h * uR);  // F_t = a2 d / 4 at zero normal speed
    EXPECT_NEAR(r.fl[0], 0.0f, 1e-7f) << speed;
    EXPECT_NEAR(r.fl[1], expected, 1e-3f * std::fabs(expected) + 1e-9f) << "tangential flux at " << speed / c;
    EXPECT_EQ(r.fl[1], -r.fr[1]) << speed;  // what one side loses the other gains
  }
}

TEST_F(RoeTest, FaceSetKernelMatchesTheSingleFaceAndZeroesInactiveFaces) {
  const int nu = 4, nf = 2;
  fv::farray<float, 2> FiL(nu, nf), FiR(nu, nf), CFL_dt(2, nf), U1(nu, nf), U2(nu, nf), n(2, nf);
  fv::farray<float> dZb(nf), dP(nf), CFL_dx(nf);
  fv::farray<fv::flogical> stat(nf);
  const v3 a{1.2f, 0.3f, -0.1f}, b{0.7f, -0.2f, 0.4f};
  for (int f = 1; f <= nf; ++f) {
    for (int k = 1; k <= 3; ++k) {
      U1(k, f) = a[k - 1];
      U2(k, f) = b[k - 1];
    }
    U1(4, f) = U2(4, f) = 0.5f;
    FiL(4, f) = FiR(4, f) = 7.0f;
    n(1, f) = 0.6f;
    n(2, f) = -0.8f;
    dZb(f) = 0.2f;
    dP(f) = 0.05f;
    CFL_dx(f) = 3.0f;
  }
  stat(1) = -1;
  stat(2) = 0;
  fvflux_mod::external_inviscid_flux(FiL, FiR, CFL_dt, U1, U2, U1, U2, n, dZb, dP, CFL_dx, stat);
  const result r = flux(a, b, {0.6f, -0.8f}, 0.2f, 0.05f, 3.0f);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(FiL(k, 1), r.fl[k - 1]);
    EXPECT_EQ(FiR(k, 1), r.fr[k - 1]);
  }
  EXPECT_EQ(FiL(4, 1), 7.0f);  // scalars belong to the scalar flux
  EXPECT_EQ(CFL_dt(1, 1), r.dt[0]);
  EXPECT_EQ(CFL_dt(2, 1), r.dt[1]);
  for (int k = 1; k <= nu; ++k) {
    EXPECT_EQ(FiL(k, 2), 0.0f);
    EXPECT_EQ(FiR(k, 2), 0.0f);
  }
  EXPECT_EQ(CFL_dt(1, 2), 9999.0f);
  EXPECT_EQ(CFL_dt(2, 2), 9999.0f);
}

// Blocks of eight faces with some active go through the eight-face solver, blocks of four
// active faces through the four-face one, the others one at a time: every active face must carry
// the bits of the one-face solver whatever path it took, every inactive one no flux.  The
// states cover wet and dry sides, bed steps both ways, fast and still water and pressure terms.
TEST_F(RoeTest, WideBlocksGiveTheBitsOfTheSingleFace) {
  // At first order (the face states are the cells'), at second order (reconstructed states
  // beside the cells' own) and with a tracer row (four values a face: the rows are gathered).
  for (const auto& [nu, second] : {std::pair{3, false}, std::pair{3, true}, std::pair{4, true}}) {
    SCOPED_TRACE(testing::Message() << "nu " << nu << (second ? " second order" : " first order"));
    const int nf = 77;  // faces 62 to 77: streams along the face, sub- and supercritical
    fv::farray<float, 2> FiL(nu, nf), FiR(nu, nf), CFL_dt(2, nf), U1(nu, nf), U2(nu, nf), C1(nu, nf), C2(nu, nf),
        n(2, nf);
    fv::farray<float> dZb(nf), dP(nf), CFL_dx(nf);
    fv::farray<fv::flogical> stat(nf);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int f = 1; f <= nf; ++f) {
      const float depth_scale = f % 7 == 0 ? 1.0e-5f : 2.0f;  // some dry sides
      U1(1, f) = depth_scale * (1.0f + u(rng));
      U2(1, f) = (f % 5 == 0 ? 1.0e-5f : 2.0f) * (1.0f + u(rng));
      for (int k = 2; k <= 3; ++k) {
        U1(k, f) = 3.0f * u(rng) * U1(1, f);
        U2(k, f) = 3.0f * u(rng) * U2(1, f);
      }
      for (int k = 4; k <= nu; ++k) U1(k, f) = U2(k, f) = 0.5f + u(rng);
      const float a = 3.14159265f * u(rng);
      n(1, f) = std::cos(a);
      n(2, f) = std::sin(a);
      dZb(f) = f % 3 == 0 ? 0.0f : 1.5f * u(rng);
      dP(f) = f % 4 == 0 ? 0.01f * u(rng) : 0.0f;
      CFL_dx(f) = 1.0f + u(rng) * 0.5f;
      // a block of eight with three inactive faces, a block with none active
      stat(f) = (f >= 41 && f <= 43) || (f >= 49 && f <= 56) ? 0 : -1;
      for (int k = 1; k <= nu; ++k) FiL(k, f) = FiR(k, f) = 7.0f;
    }
    for (int f = 62; f <= nf; ++f) {
      const float a = 0.3f * static_cast<float>(f), h = 0.05f + 0.01f * static_cast<float>(f - 62);
      const float speed = (0.5f + 0.2f * static_cast<float>(f - 62)) * std::sqrt(9.81f * h);
      n(1, f) = std::cos(a);
      n(2, f) = std::sin(a);
      U1(1, f) = h;
      U2(1, f) = 1.1f * h;
      // along the face (-n2, n1), with a little normal flow
      U1(2, f) = h * (-speed * n(2, f) + 0.01f * n(1, f));
      U1(3, f) = h * (speed * n(1, f) + 0.01f * n(2, f));
      U2(2, f) = 1.1f * h * (-0.9f * speed * n(2, f));
      U2(3, f) = 1.1f * h * (0.9f * speed * n(1, f));
    }
    // the cells' own states: the face's at first order, others at second
    for (int f = 1; f <= nf; ++f) {
      for (int k = 1; k <= nu; ++k) {
        C1(k, f) = second ? U1(k, f) * (1.0f + 0.1f * u(rng)) : U1(k, f);
        C2(k, f) = second ? U2(k, f) * (1.0f + 0.1f * u(rng)) : U2(k, f);
      }
    }
    const auto& L = second ? C1 : U1;
    const auto& R = second ? C2 : U2;
    fvflux_mod::external_inviscid_flux(FiL, FiR, CFL_dt, U1, U2, L, R, n, dZb, dP, CFL_dx, stat);
    for (int f = 1; f <= nf; ++f) {
      if (stat(f) == 0) {
        // no flux in any component, no time-step limit
        for (int k = 1; k <= nu; ++k) EXPECT_TRUE(FiL(k, f) == 0.0f && FiR(k, f) == 0.0f) << f << " " << k;
        EXPECT_TRUE(CFL_dt(1, f) == 9999.0f && CFL_dt(2, f) == 9999.0f) << f;
        continue;
      }
      const v3 a1{L(1, f), L(2, f), L(3, f)}, b1{R(1, f), R(2, f), R(3, f)};
      const result r = flux({U1(1, f), U1(2, f), U1(3, f)}, {U2(1, f), U2(2, f), U2(3, f)}, {n(1, f), n(2, f)},
                            dZb(f), dP(f), CFL_dx(f), &a1, &b1);
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(std::bit_cast<uint32_t>(FiL(k, f)), std::bit_cast<uint32_t>(r.fl[k - 1])) << f << " " << k;
        EXPECT_EQ(std::bit_cast<uint32_t>(FiR(k, f)), std::bit_cast<uint32_t>(r.fr[k - 1])) << f << " " << k;
      }
      EXPECT_EQ(std::bit_cast<uint32_t>(CFL_dt(1, f)), std::bit_cast<uint32_t>(r.dt[0])) << f;
      EXPECT_EQ(std::bit_cast<uint32_t>(CFL_dt(2, f)), std::bit_cast<uint32_t>(r.dt[1])) << f;
    }
  }
}

}  // namespace
