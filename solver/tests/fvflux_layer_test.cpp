// The layer inviscid flux of a mode-split run: against the depth-averaged Roe flux for a single
// layer of uniform flow, its sum over the layers of a column, the bed-step blocking, the
// pressure-wave split at the characteristic speeds, the dry-side guard, inactive faces, and the
// face-set entry with and without a depth-averaged external mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"

namespace {

/// Relative error of a against b, floored so that b = 0 compares absolutely.
double relerr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-30); }

/// The arrays of nf faces, each face f given its own left and right state.
struct faces {
  explicit faces(int32_t nf, int32_t nu = 3)
      : FiL(nu, nf), FiR(nu, nf), CFL_dt(2, nf), A(nu, nf), B(nu, nf), dZ(2, nf), n(2, nf), dZb(nf), dP(nf),
        CFL_dx(nf), stat(nf) {
    for (int32_t f = 1; f <= nf; ++f) {
      n(1, f) = 1.0f;
      CFL_dx(f) = 10.0f;
      stat(f) = fv::ftrue;
    }
  }
  /// Left and right (h, hu, hv) of face f and its layer thicknesses.
  void set(int32_t f, std::array<float, 3> l, std::array<float, 3> r, float dzl, float dzr) {
    for (int k = 0; k < 3; ++k) {
      A(k + 1, f) = l[k];
      B(k + 1, f) = r[k];
    }
    dZ(1, f) = dzl;
    dZ(2, f) = dzr;
  }
  void layer() { fvflux_mod::internal_inviscid_flux(FiL, FiR, CFL_dt, A, B, dZ, n, dZb, dP, CFL_dx, stat); }
  void roe() { fvflux_mod::external_inviscid_flux(FiL, FiR, CFL_dt, A, B, A, B, n, dZb, dP, CFL_dx, stat); }
  fv::farray<float, 2> FiL, FiR, CFL_dt, A, B, dZ, n;
  fv::farray<float> dZb, dP, CFL_dx;
  fv::farray<fv::flogical> stat;
};

class LayerFlux : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    ravlen_fvc::fvckernelactive.set_all(false);
    fverror_mod::reset_for_tests();
  }
};

TEST_F(LayerFlux, OneLayerOfUniformFlowGivesTheRoeFluxWhenTheWaveSpeedIsNotScaled) {
  // For a uniform state the Roe waves have zero strength, and with theta_bar = 1 both fluxes
  // reduce to h un (un, ut) plus the same pressure shares dP/(2c) of the two acoustic speeds.
  // The Roe flux also carries the tangential velocity with the water that the pressure wave
  // moves, the layer flux does not: each case has either no pressure term or no tangential flow.
  fvglobal_mod::theta_bar = 1.0f;
  struct row {
    float h, un, ut, nx, ny, dP;
  };
  const std::vector<row> rows = {
      {2.0f, 0.5f, -0.25f, 1.0f, 0.0f, 0.0f},  {2.0f, 0.5f, 0.0f, 0.6f, 0.8f, 0.3f},
      {1.0f, -1.5f, 0.7f, -0.8f, 0.6f, 0.0f},  {1.0f, -1.5f, 0.0f, -0.8f, 0.6f, -0.2f},
      {0.5f, 4.0f, 0.0f, 1.0f, 0.0f, 0.05f},   // supercritical, both waves to the right
      {0.5f, -4.0f, 0.0f, 0.0f, 1.0f, -0.05f}, // ... and to the left
      {0.5f, 4.0f, 1.0f, 0.0f, -1.0f, 0.0f},   {3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.4f},  // at rest
  };
  const int32_t nf = static_cast<int32_t>(rows.size());
  faces lay(nf), roe(nf);
  for (int32_t f = 1; f <= nf; ++f) {
    const row& r = rows[static_cast<size_t>(f - 1)];
    const float u = r.un * r.nx - r.ut * r.ny, v = r.un * r.ny + r.ut * r.nx;
    for (faces* s : {&lay, &roe}) {
      s->set(f, {r.h, r.h * u, r.h * v}, {r.h, r.h * u, r.h * v}, r.h, r.h);
      s->n(1, f) = r.nx;
      s->n(2, f) = r.ny;
      s->dP(f) = r.dP;
    }
  }
  lay.layer();
  roe.roe();
  for (int32_t f = 1; f <= nf; ++f) {
    const row& r = rows[static_cast<size_t>(f - 1)];
    // the Roe flux adds and takes away the hydrostatic term 0.5 g h^2: its rounding sets the scale
    const double scale = 0.5 * 9.81 * r.h * r.h + r.h * (r.un * r.un + r.ut * r.ut) + 1.0;
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_NEAR(lay.FiL(k, f), roe.FiL(k, f), 4e-7 * scale) << "face " << f << " FiL(" << k << ")";
      EXPECT_NEAR(lay.FiR(k, f), roe.FiR(k, f), 4e-7 * scale) << "face " << f << " FiR(" << k << ")";
    }
    // The advective limit is the same but for the speed the pressure term can drive within a
    // step, sqrt(|dP| / (2 h)), which also bounds the layer's step (at rest: sqrt(0.4 / 6) = 0.26
    // m/s in place of the floor of 1e-4 m/s); the layer flux has no wave limit of its own.
    const double up = std::sqrt(std::fabs(r.dP) / (2.0 * r.h)), un = std::max(std::fabs(double(r.un)), 1e-4);
    EXPECT_LE(relerr(lay.CFL_dt(2, f), roe.CFL_dt(2, f) * un / std::max(un, up)), 1e-6) << "face " << f;
    EXPECT_EQ(lay.CFL_dt(1, f), lay.CFL_dt(2, f));
  }
  // the plain flux of a uniform state: mass h un, less the pressure share of the left side
  EXPECT_LE(relerr(lay.FiL(1, 2) + 0.3f / (2.0f * std::sqrt(9.81f * 2.0f)), 2.0 * 0.5), 1e-6);
}

TEST_F(LayerFlux, LayersOfAColumnSumToTheFluxOfTheWholeDepth) {
  // Three layer faces of one column with the same velocities, and the single layer of the whole
  // depth with the summed pressure term: mass and momentum add up, the wave speed being the
  // column's in every layer.
  const float dz[3] = {0.5f, 0.8f, 0.7f};  // h = 2
  const float h = 2.0f, u = 0.4f, v = -0.3f, G = 0.125f;
  faces s(4);
  for (int32_t f = 1; f <= 3; ++f) {
    s.set(f, {h, h * u, h * v}, {h, h * u * 0.5f, h * v}, dz[f - 1], dz[f - 1]);
    s.dP(f) = dz[f - 1] * G;
  }
  s.set(4, {h, h * u, h * v}, {h, h * u * 0.5f, h * v}, h, h);
  s.dP(4) = h * G;
  s.layer();
  for (int32_t k = 1; k <= 3; ++k) {
    const double sl = double(s.FiL(k, 1)) + s.FiL(k, 2) + s.FiL(k, 3);
    const double sr = double(s.FiR(k, 1)) + s.FiR(k, 2) + s.FiR(k, 3);
    EXPECT_LE(relerr(sl, s.FiL(k, 4)), 2e-6) << "FiL(" << k << ") summed " << sl << " whole " << s.FiL(k, 4);
    EXPECT_LE(relerr(sr, s.FiR(k, 4)), 2e-6) << "FiR(" << k << ") summed " << sr << " whole " << s.FiR(k, 4);
  }
  // subcritical: what leaves one side enters the other
  EXPECT_EQ(s.FiR(1, 4), -s.FiL(1, 4));
}

TEST_F(LayerFlux, NormalMomentumOfBothSidesAddsUpToThePressureTermLessTwiceTheBedStepTerm) {
  // FLN + FRN = dP - 2 Ob in every regime, Ob = theta_m (IR uR min(um,0) - JL uL max(um,0)).
  fvglobal_mod::theta_m = 0.75f;
  uint32_t seed = 7u;
  const auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const int32_t nf = 200;
  faces s(nf);
  for (int32_t f = 1; f <= nf; ++f) {
    const float hl = 0.1f + 2.0f * rnd(), hr = 0.1f + 2.0f * rnd();
    s.set(f, {hl, hl * 6.0f * (rnd() - 0.5f), hl * (rnd() - 0.5f)}, {hr, hr * 6.0f * (rnd() - 0.5f), hr * rnd()},
          0.3f + rnd(), 0.3f + rnd());
    s.dZb(f) = 2.0f * (rnd() - 0.5f);
    s.dP(f) = rnd() - 0.5f;
  }
  s.layer();
  const float tm = fvglobal_mod::theta_m;
  for (int32_t f = 1; f <= nf; ++f) {
    // normal frame (n = (1, 0)): the x components are the normal ones
    const float uL = s.A(2, f) / s.A(1, f), uR = s.B(2, f) / s.B(1, f);
    const float JL = std::max(0.0f, std::min(s.dZ(1, f), s.dZb(f)));
    const float IR = std::max(0.0f, std::min(s.dZ(2, f), -s.dZb(f)));
    const float um = (uL + uR) / 2.0f;
    const double Ob = tm * (IR * uR * std::min(um, 0.0f) - JL * uL * std::max(um, 0.0f));
    EXPECT_NEAR(double(s.FiL(2, f)) + s.FiR(2, f), s.dP(f) - 2.0 * Ob, 2e-5) << "face " << f;
  }
}

TEST_F(LayerFlux, WaterThatCrossesAFaceCarriesTheVelocityOfTheSideItLeaves) {
  // Without a pressure term or a bed step the normal and tangential momentum that a layer face
  // passes is its mass flux times the upwind side's velocity, on the host loop and the library
  // kernel alike.  Momentum taken on the side's own speed while the mass goes at the mean speed
  // gave a layer beside a dry column (mean speed half its own) water at twice its speed, and an
  // outflow of momentum twice as fast as the step bounds: the surface layers of shallow columns
  // at a wetting front raced and the run ended with "depth has gone negative".
  struct row {
    float hl, ul, vl, hr, ur, vr;
  };
  const std::vector<row> rows = {
      {0.12f, 4.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // onto a dry side
      {0.12f, 4.0f, 0.5f, 0.02f, 0.5f, 0.0f},   // onto a slow thin side
      {0.3f, 1.0f, -0.2f, 0.3f, -0.4f, 0.1f},   // opposing, the left one faster
      {0.0f, 0.0f, 0.0f, 0.2f, -3.0f, 1.0f},    // from the right onto a dry side
      {0.2f, -0.5f, 0.0f, 0.25f, -2.5f, -0.7f}, // both leftward
  };
  for (const bool lib : {false, true}) {
    ravlen_fvc::fvckernelactive(502) = lib;
    const int32_t nf = static_cast<int32_t>(rows.size());
    faces s(nf);
    for (int32_t f = 1; f <= nf; ++f) {
      const row& r = rows[static_cast<size_t>(f - 1)];
      s.set(f, {r.hl, r.hl * r.ul, r.hl * r.vl}, {r.hr, r.hr * r.ur, r.hr * r.vr}, r.hl / 4.0f, r.hr / 4.0f);
    }
    s.layer();
    for (int32_t f = 1; f <= nf; ++f) {
      const row& r = rows[static_cast<size_t>(f - 1)];
      const bool right = (r.ul + r.ur) / 2.0f >= 0.0f;
      const float u = right ? r.ul : r.ur, v = right ? r.vl : r.vr;
      const float q = s.FiL(1, f);
      ASSERT_NE(q, 0.0f) << "face " << f;
      EXPECT_LE(relerr(s.FiL(2, f) / q, u), 1e-6) << (lib ? "library" : "host") << ", face " << f;
      EXPECT_LE(relerr(s.FiL(3, f) / q, v), 1e-6) << (lib ? "library" : "host") << ", face " << f;
      EXPECT_EQ(s.FiR(2, f), -s.FiL(2, f)) << "face " << f;
    }
  }
}

TEST_F(LayerFlux, PressureWaveGoesToTheRightWhenACharacteristicSpeedIsExactlyZero) {
  // theta_bar = 1, h = 1 on both sides: cb = sqrt(g).  um = -cb puts the fast wave's whole share
  // on the right; um = +cb does the same for the slow wave.
  fvglobal_mod::theta_bar = 1.0f;
  const float g = fvglobal_mod::g, cb = std::sqrt(g * (1.0f + 1.0f) / 2.0f);
  faces s(2);
  s.set(1, {1.0f, -cb, 0.0f}, {1.0f, -cb, 0.0f}, 1.0f, 1.0f);
  s.set(2, {1.0f, cb, 0.0f}, {1.0f, cb, 0.0f}, 1.0f, 1.0f);
  s.dP(1) = s.dP(2) = 0.5f;
  s.layer();
  const float p = -0.5f / (2.0f * cb);
  // face 1: both speeds -cb+cb = 0 (counts right) and -2cb: pR1 = p, pL2 = p
  EXPECT_EQ(s.FiL(1, 1), (1.0f * 0.0f + 1.0f * -cb) - 0.0f - 0.0f + p);
  EXPECT_EQ(s.FiR(1, 1), -(1.0f * -cb) - p + 0.0f);
  // face 2: speeds 2cb and 0, both to the right: no pressure share on the left
  EXPECT_EQ(s.FiL(1, 2), 1.0f * cb);
  EXPECT_EQ(s.FiR(1, 2), -(1.0f * cb) - p + p);
}

TEST_F(LayerFlux, BedStepTallerThanTheLayerBlocksItAndOnlyThePressureTermMovesWater) {
  faces s(2);
  s.set(1, {2.0f, 1.0f, 0.5f}, {2.0f, 1.0f, 0.5f}, 0.4f, 0.4f);
  s.dZb(1) = 0.4f;  // the whole left layer lies below the step
  s.set(2, {2.0f, 1.0f, 0.5f}, {2.0f, 1.0f, 0.5f}, 0.4f, 0.4f);
  s.dZb(2) = 0.1f;  // a quarter of it
  s.dP(1) = s.dP(2) = 0.0f;
  s.layer();
  EXPECT_EQ(s.FiL(1, 1), 0.0f);
  EXPECT_EQ(s.FiR(1, 1), 0.0f);
  EXPECT_EQ(s.FiL(3, 1), 0.0f);  // the tangential momentum is blocked too
  EXPECT_FLOAT_EQ(s.FiL(1, 2), (0.4f - 0.1f) * 0.5f);
  // the blocked part of the normal momentum enters both sides
  const float Ob = -1.0f * 0.1f * 0.5f * 0.5f;
  EXPECT_FLOAT_EQ(s.FiL(2, 2), 0.4f * 0.5f * 0.5f - Ob);
  EXPECT_FLOAT_EQ(s.FiR(2, 2), -0.4f * 0.5f * 0.5f - Ob);
}

TEST_F(LayerFlux, DrySidesPassNoWaterAndInactiveFacesNothingAtAll) {
  const float hdry = fvglobal_mod::hdry;
  faces s(4, 5);
  // 1: left side dry, flow towards the right: no mass leaves the dry cell
  s.set(1, {hdry, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, 0.5f, 0.5f);
  // 2: both dry, a pressure term: no mass, the momentum keeps the pressure share dP/2 a side
  s.set(2, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
  s.dP(2) = 0.25f;
  // 3: inactive: zeros in all five components, no time-step limit
  s.set(3, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1.0f, 1.0f);
  s.stat(3) = fv::ffalse;
  for (int32_t k = 1; k <= 5; ++k) s.FiL(k, 3) = s.FiR(k, 3) = 7.0f;
  // 4: still water: nothing moves, the advective limit uses the floor 1e-4
  s.set(4, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
  s.FiL(4, 4) = 3.0f;
  s.layer();
  EXPECT_EQ(s.FiL(1, 1), 0.0f);
  EXPECT_EQ(s.FiR(1, 1), 0.0f);
  EXPECT_EQ(s.FiL(1, 2), 0.0f);
  EXPECT_EQ(s.FiR(1, 2), 0.0f);
  EXPECT_FLOAT_EQ(s.FiL(2, 2) + s.FiR(2, 2), 0.25f);
  EXPECT_FLOAT_EQ(s.FiL(2, 2), 0.125f);
  for (int32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(s.FiL(k, 3), 0.0f);
    EXPECT_EQ(s.FiR(k, 3), 0.0f);
  }
  EXPECT_EQ(s.CFL_dt(1, 3), 9999.0f);
  EXPECT_EQ(s.CFL_dt(2, 3), 9999.0f);
  for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(s.FiL(k, 4), 0.0f);
  EXPECT_EQ(s.FiL(4, 4), 3.0f);  // the scalars belong to the scalar flux
  EXPECT_EQ(s.CFL_dt(2, 4), 10.0f / 1e-4f);
}

/// A face set of one face with the arrays the entry reads.
fvface_type::fvface one_face_set() {
  fvface_type::fvface face;
  face.NF2 = face.NF3 = 1;
  face.NU = 3;
  for (auto* a : {&face.FiL, &face.FiR, &face.UL, &face.UR}) a->allocate(3, 1);
  for (auto* a : {&face.CFL_dt, &face.dZ, &face.n}) a->allocate(2, 1);
  face.dZb.allocate(1);
  face.dP.allocate(1);
  face.CFL_dx.allocate(1);
  face.stat.allocate(1);
  face.stat(1) = fvface_type::ltrue;
  face.n(1, 1) = 1.0f;
  face.CFL_dx(1) = 4.0f;
  face.UL(1, 1) = face.UR(1, 1) = face.dZ(1, 1) = face.dZ(2, 1) = 1.0f;
  face.UL(2, 1) = face.UR(2, 1) = 0.5f;
  return face;
}

TEST_F(LayerFlux, EntryTakesTheLayerFluxOnlyUnderModeSplittingWithADepthAveragedExternalMode) {
  const fvctrl_type::fvctrl ctrl;
  struct row {
    bool split, ext2d, layer;
  };
  for (const row& r : {row{true, true, true}, row{true, false, false}, row{false, true, false}}) {
    fvglobal_mod::mode_split = r.split;
    fvglobal_mod::external_mode_2d = r.ext2d;
    fvface_type::fvface face = one_face_set();
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
    // the Roe flux limits the step by the wave speed |u| + sqrt(g h), the layer flux by |u|
    const float wave = 4.0f / (0.5f + std::sqrt(fvglobal_mod::g));
    EXPECT_FLOAT_EQ(face.CFL_dt(1, 1), r.layer ? 4.0f / 0.5f : wave) << r.split << r.ext2d;
    EXPECT_FLOAT_EQ(face.FiL(1, 1), 0.5f);
  }
}

TEST_F(LayerFlux, EntryWithoutAdvectionOnlyLiftsTheTimeStepLimitAndDisabledHydrodynamicsDoNothing) {
  const fvctrl_type::fvctrl ctrl;
  fvglobal_mod::mode_split = fvglobal_mod::external_mode_2d = true;
  fvglobal_mod::incl_invisc = false;
  fvface_type::fvface face = one_face_set();
  face.FiL(1, 1) = 42.0f;
  face.CFL_dt(1, 1) = 1.0f;
  fvface_mod::fvface_flux_internal_invisc(face, ctrl);
  EXPECT_EQ(face.FiL(1, 1), 42.0f);
  EXPECT_EQ(face.CFL_dt(1, 1), 9999.0f);
  EXPECT_EQ(face.CFL_dt(2, 1), 9999.0f);
  fvglobal_mod::incl_invisc = true;
  for (bool* off : {&fvglobal_mod::disable_hydros, &fvglobal_mod::transport_mode}) {
    *off = true;
    face.CFL_dt(1, 1) = 1.0f;
    fvface_mod::fvface_flux_internal_invisc(face, ctrl);
    EXPECT_EQ(face.FiL(1, 1), 42.0f);
    EXPECT_EQ(face.CFL_dt(1, 1), 1.0f);
    *off = false;
  }
}

TEST_F(LayerFlux, RoeTypeVariantAgreesForUniformFlowAndRefusesTheDevicePath) {
  faces a(1), b(1);
  for (faces* s : {&a, &b}) {
    s->set(1, {1.5f, 0.6f, -0.3f}, {1.5f, 0.6f, -0.3f}, 0.5f, 0.5f);
    s->dP(1) = 0.2f;
  }
  a.layer();
  fvflux_mod::internal_inviscid_flux_test(b.FiL, b.FiR, b.CFL_dt, b.A, b.B, b.dZ, b.n, b.dZb, b.dP, b.CFL_dx, b.stat);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_FLOAT_EQ(b.FiL(k, 1), a.FiL(k, 1)) << k;
    EXPECT_FLOAT_EQ(b.FiR(k, 1), a.FiR(k, 1)) << k;
  }
  ravlen_fvc::fvckernelactive(1000) = true;
  fvflux_mod::internal_inviscid_flux_test(b.FiL, b.FiR, b.CFL_dt, b.A, b.B, b.dZ, b.n, b.dZb, b.dP, b.CFL_dx, b.stat);
  EXPECT_EQ(fverror_mod::errstack(), "internal_inviscid_flux_test:code block not yet implemented on GPU");
}

}  // namespace
