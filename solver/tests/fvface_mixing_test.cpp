// Face material properties, the horizontal mixing closures against their closed forms, the
// viscous and diffusive flux with its limiter, the scalar advection with and without Stokes
// drift, the Stokes-drift face flux and the second-order face states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvflux_mod.hpp"
#include "solver/fvturb_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/// A face set of nf depth-averaged faces (one layer face each) built under ctrl, with the layer
/// maps set, every face active and wet at depth h on both sides.
class FaceSet : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    ctrl = fvctrl_type::fvctrl{};
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    fverror_mod::reset_for_tests();
  }
  void make(int32_t nf, float h = 1.0f) {
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvface_mod::fvface_construct(face, {nf, nf}, fvglobal_mod::nu, ctrl);
    ASSERT_FALSE(fverror_mod::errstat);
    for (int32_t f = 1; f <= nf; ++f) {
      face.NL(f) = 1;
      face.idx2(f) = face.idx3(f) = f;
      face.UL(1, f) = face.UR(1, f) = h;
      face.dZ(1, f) = face.dZ(2, f) = h;
      face.n(1, f) = 1.0f;
      face.CFL_dx(f) = face.Lsmag(f) = 1.0f;
    }
  }
  /// Depth-averaged velocity (u, v) on both sides of face f.
  void flow(int32_t f, float u, float v) {
    face.UL(2, f) = face.UR(2, f) = u * face.UL(1, f);
    face.UL(3, f) = face.UR(3, f) = v * face.UL(1, f);
  }
  fvctrl_type::fvctrl ctrl;
  fvface_type::fvface face;
};

// Material properties --------------------------------------------------------------------------

TEST_F(FaceSet, MaterialPropertiesAreTheMeanOfTheTwoCellsLastMatchingBlockWinning) {
  ctrl.incl_visc = true;
  ctrl.mom_mix_mod = 1;   // CONSTANT: Dv
  ctrl.scal_mix_mod = 3;  // ELDER: coefficients and limits
  ctrl.global_horizontal_eddy_viscosity = 1.0f;
  ctrl.global_horizontal_scalar_diffusivity = {10.0f, 20.0f};
  ctrl.global_horizontal_scalar_diffusivity_limits = {0.0f, 100.0f};
  ctrl.material.allocate(4);
  auto& m1 = ctrl.material(1);  // material 2
  m1.id[0] = 2;
  m1.horizontal_eddy_viscosity = 3.0f;
  m1.horizontal_scalar_diffusivity = {30.0f, 31.0f};
  auto& m2 = ctrl.material(2);  // material 2 again, later: its viscosity wins, and its unset
  m2.id = {7, 2};               // diffusivity puts the global one back
  m2.horizontal_eddy_viscosity = 5.0f;
  auto& m3 = ctrl.material(3);  // group 2, id 9: limits only
  m3.id[0] = 9;
  m3.material_group = 2;
  m3.horizontal_scalar_diffusivity_limits = {1.0f, 2.0f};
  auto& m4 = ctrl.material(4);  // material 4: the first member decides for both
  m4.id[0] = 4;
  m4.horizontal_scalar_diffusivity = {40.0f, nan};
  make(4);
  // cells: 1 (1, 9), 2 (2, 0), 3 (4, 0), 4 (0, 0); faces 1|2, wall|2, 3|wall, 4|1
  fvcell_type::fvcell cell;
  cell.idx2.allocate(4);
  cell.material.allocate(2, 4);
  for (int32_t c = 1; c <= 4; ++c) cell.idx2(c) = c;
  cell.material(1, 1) = 1, cell.material(2, 1) = 9;
  cell.material(1, 2) = 2;
  cell.material(1, 3) = 4;
  const int32_t sides[4][2] = {{1, 2}, {0, 2}, {3, 0}, {4, 1}};
  for (int32_t f = 1; f <= 4; ++f) face.cell(1, f) = sides[f - 1][0], face.cell(2, f) = sides[f - 1][1];
  fvface_mod::fvface_matprops(face, cell, ctrl);
  EXPECT_EQ(face.Dv(1), (1.0f + 5.0f) * 0.5f);
  EXPECT_EQ(face.Dv(2), 5.0f);  // a wall side takes the cell's own value
  EXPECT_EQ(face.Dv(4), 1.0f);  // material id 0 matches no empty id slot
  EXPECT_EQ(face.Ds_coef(1, 2), 10.0f);
  EXPECT_EQ(face.Ds_coef(2, 2), 20.0f);
  EXPECT_EQ(face.Ds_coef(1, 3), 40.0f);
  EXPECT_TRUE(std::isnan(face.Ds_coef(2, 3)));
  // limits: cell 1 from block 3 through its group-2 id, cell 2 the global ones
  EXPECT_EQ(face.Ds_limits(1, 1), (1.0f + 0.0f) * 0.5f);
  EXPECT_EQ(face.Ds_limits(2, 1), (2.0f + 100.0f) * 0.5f);
  EXPECT_EQ(face.Ds_limits(2, 2), 100.0f);
}

// Closures against closed forms --------------------------------------------------------------

TEST_F(FaceSet, WuAndElderFollowManningsFrictionVelocityAlongAndAcrossTheFlow) {
  // Manning: u* = sqrt(g) n U / h^(1/6).  Wu: nu = C h u*.  Elder: the tensor of a h u* along the
  // flow and b h u* across it, rotated into x and y.
  ctrl.incl_visc = true;
  ctrl.mom_mix_mod = 4;
  ctrl.scal_mix_mod = 3;
  const float h = 2.0f, n = 0.03f, C = 0.2f, a = 5.9f, b = 0.6f;
  make(2, h);
  for (int32_t f = 1; f <= 2; ++f) {
    face.bot_rough(f) = n;
    face.Dv_coef(f) = C;
    face.Dv_limits(1, f) = 0.0f, face.Dv_limits(2, f) = 1e9f;
    face.Ds_coef(1, f) = a, face.Ds_coef(2, f) = b;
    face.Ds_limits(1, f) = 0.0f, face.Ds_limits(2, f) = 1e9f;
  }
  const float U = 1.2f;
  flow(1, U, 0.0f);                                   // along x
  flow(2, U / std::sqrt(2.0f), U / std::sqrt(2.0f));  // at 45 degrees
  fvface_mod::fvface_turb_horiz(face, 1.0f);
  const double ustar = std::sqrt(9.81) * n * U / std::pow(h, 1.0 / 6.0);
  for (int32_t f = 1; f <= 2; ++f) EXPECT_REL(face.Dv(f), C * h * ustar, 2e-4) << f;
  EXPECT_REL(face.Ds(1, 1), a * h * ustar, 2e-4);
  EXPECT_REL(face.Ds(3, 1), b * h * ustar, 2e-4);
  EXPECT_NEAR(face.Ds(2, 1), 0.0f, 1e-6f);
  EXPECT_REL(face.Ds(1, 2), 0.5 * (a + b) * h * ustar, 2e-4);
  EXPECT_REL(face.Ds(2, 2), 0.5 * (a - b) * h * ustar, 2e-4);
  EXPECT_REL(face.Ds(3, 2), 0.5 * (a + b) * h * ustar, 2e-4);

  // a dry face: Wu falls to its lower limit, Elder to a zero tensor
  face.Dv_limits(1, 1) = 0.01f;
  face.UL(1, 1) = fvglobal_mod::hwet;
  fvface_mod::fvface_turb_horiz(face, 1.0f);
  EXPECT_EQ(face.Dv(1), 0.01f);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(face.Ds(m, 1), 0.0f);
}

TEST_F(FaceSet, WarmUpDiffusivityHasTheDiffusionNumberOfTheCourantLimitAtMostAQuarter) {
  ctrl.incl_visc = true;
  ctrl.scal_mix_mod = -1;
  make(1);
  face.CFL_dx(1) = 4.0f;
  for (const auto& [cfl, want] : {std::pair{1.0f, 0.25f}, std::pair{0.1f, 0.1f}}) {
    fvglobal_mod::cfl[1] = cfl;
    fvface_mod::fvface_turb_horiz(face, 2.0f);
    EXPECT_FLOAT_EQ(face.Ds(1, 1) * 2.0f / 16.0f, want);
    EXPECT_EQ(face.Ds(3, 1), face.Ds(1, 1));
    EXPECT_EQ(face.Ds(2, 1), 0.0f);
  }
  face.Ds(1, 1) = 7.0f;
  fvface_mod::fvface_turb_horiz(face, 0.99e-4f);  // below 1e-4 s: untouched
  EXPECT_EQ(face.Ds(1, 1), 7.0f);
}

// Viscous and diffusive flux --------------------------------------------------------------------

TEST_F(FaceSet, DiffusionRunsDownTheGradientWithTheThinnerLayerAndLimitsTheStep) {
  ctrl.incl_visc = true;
  ctrl.ntrace = 1;
  make(4);
  const int32_t k = 4;
  for (int32_t f = 1; f <= 4; ++f) {
    face.gradUp(1, k, f) = 2.0f;  // dc/dx
    // the normal part of a scalar's gradient is the cells' jump over the Smagorinsky length
    face.UL(k, f) = 0.0f;
    face.UR(k, f) = 2.0f * 3.0f * face.UR(1, f);
    face.Ds(1, f) = face.Ds(3, f) = 0.5f;
    face.Dv(f) = 0.1f;
    face.gradUp(2, 2, f) = 0.3f;  // du/dy: shear
    face.CFL_dx(f) = 2.0f, face.Lsmag(f) = 3.0f;
  }
  face.dZ(1, 1) = 0.5f;                // face 1: the thinner side's layer
  face.UR(1, 3) = fvglobal_mod::hwet;  // face 3: one side not wetter than hwet
  face.Pe_dt(1, 3) = face.Pe_dt(2, 3) = 42.0f;
  face.gradUp(1, k, 4) = 0.0f;  // face 4: no normal gradient
  face.UR(k, 4) = 0.0f;
  face.gradUp(2, k, 4) = 5.0f;
  face.Ds(2, 4) = 1.0f;
  fvface_mod::fvface_flux_visc(face, ctrl);
  EXPECT_FLOAT_EQ(face.Fv(k, 1), -0.5f * 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(face.Fv(3, 1), -0.5f * 0.1f * 0.3f);  // -h nu (uy + vx) nx
  EXPECT_FLOAT_EQ(face.Pe_dt(1, 1), 2.0f * 3.0f / (2.0f * 0.1f));
  EXPECT_FLOAT_EQ(face.Pe_dt(2, 1), 2.0f * 3.0f / (2.0f * 0.5f));
  EXPECT_EQ(face.Fv(k, 4), 0.0f);  // no normal gradient, whatever the cross term gives
  for (int m = 2; m <= 4; ++m) EXPECT_EQ(face.Fv(m, 3), 0.0f);
  EXPECT_EQ(face.Pe_dt(1, 3), 42.0f);
  EXPECT_EQ(face.Pe_dt(2, 3), 42.0f);

  // the limiter: a step of 10 s against a face limit of 2 s scales its scalar flux by 0.2
  ctrl.diffusivity_limiter_dt = 10.0f;
  fvface_mod::fvface_flux_visc(face, ctrl);
  EXPECT_FLOAT_EQ(face.Fv(k, 1), -0.5f * 0.5f * 2.0f * (6.0f / 10.0f));  // Pe_dt(2) was 6 s
  EXPECT_EQ(face.Pe_dt(2, 1), 10.0f);
  EXPECT_FLOAT_EQ(face.Pe_dt(1, 1), 30.0f);  // momentum limit untouched
  EXPECT_FLOAT_EQ(face.Fv(3, 1), -0.5f * 0.1f * 0.3f);
}

TEST_F(FaceSet, ACrossTermThatTurnsTheFluxAgainstTheGradientGivesNoFlux) {
  ctrl.incl_visc = true;
  ctrl.ntrace = 1;
  make(1);
  face.gradUp(1, 4, 1) = 1.0f;  // dc/dx > 0: the flux must be towards -x
  face.gradUp(2, 4, 1) = -3.0f;
  face.Ds(1, 1) = face.Ds(3, 1) = 0.5f;
  face.Ds(2, 1) = 1.0f;  // q = -(0.5 * 1 + 1 * -3) = 2.5: up the gradient
  fvface_mod::fvface_flux_visc(face, ctrl);
  EXPECT_EQ(face.Fv(4, 1), 0.0f);
  // the same helper for one face
  EXPECT_EQ(fvflux_mod::viscous_scalar({0.5f, 1.0f, 0.5f}, 1.0f, 1.0f, -3.0f, {1.0f, 0.0f}), 0.0f);
  EXPECT_FLOAT_EQ(fvflux_mod::viscous_scalar({0.5f, 0.0f, 0.5f}, 1.0f, 1.0f, -3.0f, {1.0f, 0.0f}), -0.5f);
}

// Scalar advection ---------------------------------------------------------------------------------

// A scalar leaves a side with its water: a side as thin as 1e-5 m (above the dry depth, so its
// water flows) lends its own concentration, and only a side at the depth floor 2^-23 lends none.
// (A side not deeper than 1.1920929e-5 m lent none, so its water left without its scalar.)
TEST_F(FaceSet, ScalarsTakeTheUpwindConcentrationOfEverySideThatHoldsWater) {
  ctrl.ntrace = 2;
  make(5, 2.0f);
  for (int32_t f = 1; f <= 5; ++f) {
    face.UL(4, f) = 2.0f * 3.0f, face.UL(5, f) = 2.0f * 5.0f;   // left: 3 and 5
    face.UR(4, f) = 2.0f * 7.0f, face.UR(5, f) = 2.0f * 11.0f;  // right: 7 and 11
  }
  face.FiL(1, 1) = 0.5f;
  face.FiL(1, 2) = -0.5f;
  face.FiL(1, 3) = 0.0f;
  face.FiL(1, 4) = face.FiL(1, 5) = 0.5f;
  const float thin = 1.0e-5f, floor = 1.1920929e-7f;
  face.UL(1, 4) = thin;
  face.UL(4, 4) = thin * 3.0f, face.UL(5, 4) = thin * 5.0f;
  face.UL(1, 5) = floor;
  face.UL(4, 5) = floor * 3.0f, face.UL(5, 5) = floor * 5.0f;
  fvface_mod::fvface_flux_scalar(face);
  EXPECT_EQ(face.FiL(4, 1), 0.5f * 3.0f);
  EXPECT_EQ(face.FiR(5, 1), -0.5f * 5.0f);
  EXPECT_EQ(face.FiL(4, 2), -0.5f * 7.0f);
  EXPECT_EQ(face.FiL(5, 3), 0.0f);
  EXPECT_FLOAT_EQ(face.FiL(4, 4), 0.5f * 3.0f);
  EXPECT_FLOAT_EQ(face.FiL(5, 4), 0.5f * 5.0f);
  EXPECT_EQ(face.FiL(4, 5), 0.0f);
  EXPECT_EQ(face.FiL(5, 5), 0.0f);
}

TEST_F(FaceSet, WithStokesDriftEachScalarFollowsItsOwnShareOfTheWaveTransport) {
  ctrl.ntrace = 2;
  ctrl.incl_stokes = true;
  ctrl.wave_par.stokes_factor[0] = 1.0f;
  ctrl.wave_par.stokes_factor[1] = 0.0f;
  make(2, 2.0f);
  for (int32_t f = 1; f <= 2; ++f) {
    face.UL(4, f) = face.UL(5, f) = 2.0f * 3.0f;
    face.UR(4, f) = face.UR(5, f) = 2.0f * 7.0f;
    face.FiL(1, f) = 0.2f;
    face.Fwave(1, f) = 0.5f;
  }
  face.UR(1, 2) = 0.01f;  // not above hmin: no correction
  face.UR(4, 2) = face.UR(5, 2) = 0.01f * 7.0f;
  fvface_mod::fvface_flux_scalar(face);
  EXPECT_EQ(face.FiL(4, 1), 0.2f * 3.0f);                 // factor 1: the plain flux
  EXPECT_FLOAT_EQ(face.FiL(5, 1), (0.2f - 0.5f) * 7.0f);  // factor 0: against the drift, from the right
  EXPECT_EQ(face.FiL(5, 2), 0.2f * 3.0f);

  // a wave array of another face count is refused before anything is written
  face.Fwave.allocate(3, 5);
  face.FiL(4, 1) = -1.0f;
  fvface_mod::fvface_flux_scalar(face);
  EXPECT_EQ(fverror_mod::errstack(), "scalar_inviscid_flux_stokes:Should not be here for 3d simulation.");
  EXPECT_EQ(face.FiL(4, 1), -1.0f);
}

TEST_F(FaceSet, StokesFaceFluxMovesMassAndUpwindMomentumAndSharesTheRadiationStressByDepth) {
  ctrl.incl_stokes = true;
  make(3, 2.0f);
  flow(1, 0.5f, -0.25f);
  face.UR(2, 1) = 2.0f * 1.5f;  // right side faster
  for (int32_t f = 1; f <= 3; ++f) {
    face.Fwave(1, f) = 0.0f;
    face.Fwave(2, f) = 0.8f;
    face.Fwave(3, f) = -0.4f;
  }
  face.Fwave(1, 1) = -0.1f;  // face 1: drift to the left takes the right velocity
  face.UL(1, 3) = 0.01f;     // face 3: not above hmin
  fvface_mod::fvface_stokes_flux(face, face.Fwave);
  EXPECT_FLOAT_EQ(face.FiL(1, 1), -0.1f);
  EXPECT_FLOAT_EQ(face.FiR(1, 1), 0.1f);
  EXPECT_FLOAT_EQ(face.FiL(2, 1), -0.1f * 1.5f + 0.25f * 0.8f);
  EXPECT_FLOAT_EQ(face.FiR(2, 1), 0.1f * 1.5f + 0.25f * 0.8f);
  // equal depths, no drift: a quarter of the stress terms on each side
  EXPECT_FLOAT_EQ(face.FiL(2, 2), 0.2f);
  EXPECT_FLOAT_EQ(face.FiR(3, 2), -0.1f);
  EXPECT_EQ(face.FiL(1, 2), 0.0f);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(face.FiL(m, 3), 0.0f);
}

// Second-order face states ------------------------------------------------------------------------

TEST_F(FaceSet, SecondOrderStatesComeFromTheCellsEdgeValuesWithTheWallImage) {
  ctrl.spat_order = {2, 1};
  make(2);
  fvcell_type::fvcell cell;
  cell.NU = 3;
  cell.Uk.allocate(3, 4, 2);
  for (int32_t c = 1; c <= 2; ++c)
    for (int32_t j = 1; j <= 4; ++j)
      for (int32_t k = 1; k <= 3; ++k) cell.Uk(k, j, c) = 100.0f * c + 10.0f * j + k;
  face.cell(1, 1) = 1, face.edge(1, 1) = 3;
  face.cell(2, 1) = 2, face.edge(2, 1) = 1;
  face.cell(1, 2) = 0;  // a wall: the image of the right side
  face.cell(2, 2) = 2, face.edge(2, 2) = 4;
  face.n(1, 2) = 0.0f, face.n(2, 2) = 1.0f;
  fvface_mod::fvface_setuk(face, cell);
  EXPECT_EQ(face.ULk(2, 1), 132.0f);
  EXPECT_EQ(face.URk(3, 1), 213.0f);
  EXPECT_EQ(face.ULk(1, 2), 241.0f);
  EXPECT_EQ(face.ULk(2, 2), 242.0f);   // tangential kept
  EXPECT_EQ(face.ULk(3, 2), -243.0f);  // normal reversed
}

}  // namespace
