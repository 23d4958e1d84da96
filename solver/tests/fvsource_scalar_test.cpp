// Scalar sources: a decaying tracer follows exp(-k t) through the cell step, a water-age tracer
// reads its residence time in days, settling never takes more than half the content per step,
// layered cells settle from the bottom layer only, and the sediment exchange with the bed.
#include <gtest/gtest.h>

#include <cmath>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvsource_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

class ScalarSources : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    ctrl.incl_bed_fric = false;
    ctrl.incl_cor = false;
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
  }
  /// nc single-layer columns of depth h, tracers with the given decay rates, settling
  /// velocities and water-age flags.
  void make(int32_t nc, float h, std::vector<float> kd, std::vector<float> ws, std::vector<bool> age) {
    const int32_t n = static_cast<int32_t>(kd.size());
    ctrl.ntrace = n;
    ctrl.trace.ws.allocate(n);
    ctrl.trace.Kd.allocate(n);
    ctrl.trace.water_age.allocate(n);
    for (int32_t j = 1; j <= n; ++j) {
      ctrl.trace.Kd(j) = kd[j - 1];
      ctrl.trace.ws(j) = ws[j - 1];
      ctrl.trace.water_age(j) = age[j - 1] ? fv::ftrue : fv::ffalse;
    }
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::fvinitglobal(ctrl);
    fvcell_mod::fvcell_construct(cell, {nc, nc}, {0, 0}, fvglobal_mod::nu, 1, ctrl);
    for (int32_t c = 1; c <= nc; ++c) {
      cell.idx2(c) = cell.idx3(c) = c;
      cell.NL(c) = 1;
      cell.A(c) = 1.0f;
      cell.U(1, c) = cell.dZ(c) = h;
    }
  }
  /// One step of the sources and the time integration, without fluxes.
  void step(float dt) {
    fvcell_mod::fvcell_reset_source(cell);
    fvcell_mod::fvcell_source(cell, ctrl, dt);
    fvcell_mod::fvcell_timeint_depth(cell, dt);
    fvcell_mod::fvcell_timeint(cell, mesh, dt);
  }
  fvctrl_type::fvctrl ctrl;
  fvcell_type::fvcell cell;
  fvgeo_type::fvmesh mesh;
};

TEST_F(ScalarSources, DecayingTracerFollowsTheExponentialAndAWaterAgeCountsDays) {
  const float k = 1.0e-4f, dt = 10.0f;  // k dt = 1e-3: forward Euler within k t * k dt / 2
  make(1, 2.0f, {k, 0.0f}, {0.0f, 0.0f}, {false, true});
  const int32_t j = fvglobal_mod::jtra1;
  cell.U(j, 1) = 2.0f * 5.0f;
  const int steps = 1000;  // k t = 1
  for (int n = 0; n < steps; ++n) step(dt);
  ASSERT_FALSE(fverror_mod::errstat);
  const double t = static_cast<double>(dt) * steps;
  EXPECT_REL(cell.U(j, 1) / cell.U(1, 1), 5.0 * std::exp(-k * t), 1e-3);
  EXPECT_REL(cell.U(j + 1, 1) / cell.U(1, 1), t / 86400.0, 1e-4);
}

TEST_F(ScalarSources, SettlingTakesAtMostHalfTheContentPerStepAndNothingFromNegativeOrDryCells) {
  make(3, 0.5f, {0.0f}, {10.0f}, {false});
  const int32_t j = fvglobal_mod::jtra1;
  cell.U(j, 1) = 4.0f;   // ws c / h = 80 per second, far beyond 0.5 c / dt
  cell.U(j, 2) = -1.0f;  // negative content: neither settles nor decays
  cell.U(1, 3) = fvglobal_mod::hdry;
  cell.U(j, 3) = 4.0f;  // dry: untouched
  const float dt = 2.0f;
  fvcell_mod::fvcell_reset_source(cell);
  fvcell_mod::fvcell_source(cell, ctrl, dt);
  EXPECT_EQ(cell.S(j, 1), -0.5f * 4.0f / dt);
  EXPECT_EQ(cell.S(j, 2), 0.0f);
  EXPECT_EQ(cell.S(j, 3), 0.0f);
}

TEST_F(ScalarSources, LayeredCellsDecayAtTheirLowerFaceValueAndSettleFromTheBottomOnly) {
  ctrl.ntrace = 1;
  fvglobal_mod::fvinitparams(ctrl);
  fvglobal_mod::fvinitglobal(ctrl);
  const int32_t nu = fvglobal_mod::nu, j = fvglobal_mod::jtra1;
  fv::farray<float, 2> S(nu, 3), U(nu, 3);
  fv::farray<float, 3> Ukz;
  Ukz.allocate_bounds({fv::bounds{2, nu}, fv::bounds{1, 2}, fv::bounds{1, 3}});
  fv::farray<float> ws(1), Kd(1), dZ(3);
  fv::farray<int32_t> idx2(3), idx3(1), NL(1);
  idx3(1) = 1, NL(1) = 3;
  ws(1) = 1e-3f, Kd(1) = 1e-2f;
  for (int32_t c = 1; c <= 3; ++c) {
    idx2(c) = 1;
    U(1, c) = 3.0f;
    dZ(c) = 1.0f;
    U(j, c) = 3.0f * c;  // concentration c
    Ukz(j, 1, c) = 3.0f * c;
    Ukz(j, 2, c) = 3.0f * (c + 0.5f);  // lower face: concentration c + 1/2
  }
  fvsource_mod::scalar_settling_decay_3d(S, U, Ukz, ws, Kd, 1.0f, 1, idx2, idx3, NL, dZ);
  for (int32_t c = 1; c <= 2; ++c) EXPECT_FLOAT_EQ(S(j, c), -(c + 0.5f) * 1e-2f) << c;
  EXPECT_FLOAT_EQ(S(j, 3), -3.5f * 1e-2f - 1e-3f * 3.5f);
}

TEST_F(ScalarSources, SedimentDepositsAndIsPickedUpThroughTheBedSourceWithinTheStepLimit) {
  ctrl.incl_sed = {true, false};
  ctrl.nsed = 1;
  fvglobal_mod::fvinitparams(ctrl);
  fvglobal_mod::fvinitglobal(ctrl);
  const int32_t nu = fvglobal_mod::nu, m = fvglobal_mod::jsed1;
  fv::farray<float, 2> S(nu, 3), U(nu, 3), Sb;
  Sb.allocate_bounds({fv::bounds{m, m}, fv::bounds{1, 3}});
  for (int32_t c = 1; c <= 3; ++c) U(1, c) = 2.0f, U(m, c) = 2.0f * 10.0f;  // 10 g/m3
  const float ws[3] = {1e-3f, 0.0f, 1.0f};  // settling, pure pickup, fast settling
  const float dep[3] = {0.5f, 1.0f, 1.0f};
  const float pick[3] = {2e-3f, 0.01f, 0.0f};
  const float dt = 10.0f;
  fvsource_mod::sed_settling_pickup_2d(S, Sb, U, ws, dep, pick, dt);
  const float net1 = 10.0f * 1e-3f * 0.5f - 2e-3f;  // deposition less pickup
  EXPECT_FLOAT_EQ(Sb(m, 1), net1);
  EXPECT_FLOAT_EQ(S(m, 1), -net1);
  EXPECT_EQ(Sb(m, 2), -0.01f);  // pickup alone passes in full
  EXPECT_EQ(S(m, 2), 0.01f);
  // fast settling: at most half the content per step, 0.5 * 20 / 10
  EXPECT_FLOAT_EQ(Sb(m, 3), 1.0f);
  EXPECT_FLOAT_EQ(S(m, 3), -1.0f);
}

}  // namespace
