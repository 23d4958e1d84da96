// Depth-averaged transport through the face and cell operations of whole time steps: a Gaussian
// tracer spreading under a constant diffusivity, tracer advection in a uniform stream at first and
// second order, a lake at rest at second order, and the Smagorinsky viscosity of a linear shear.
#include <cmath>
#include <vector>

#include "solver/tests/fvmodel_fixture.hpp"

namespace {

using modeltest::ModelTest;

/// Centre and variance along x and y of component k of the cells, weighted by area.
struct moments {
  double mx = 0, my = 0, vx = 0, vy = 0;
};
moments moments_of(const fvcell_type::fvcell& cell, int32_t k) {
  double m = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double w = static_cast<double>(cell.A(c)) * cell.U(k, c);
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    m += w;
    sx += w * x;
    sy += w * y;
    sxx += w * x * x;
    syy += w * y * y;
  }
  moments r;
  r.mx = sx / m;
  r.my = sy / m;
  r.vx = sxx / m - r.mx * r.mx;
  r.vy = syy / m - r.my * r.my;
  return r;
}

TEST_F(ModelTest, GaussianTracerUnderAConstantDiffusivitySpreadsWithVarianceGrowingAsTwoDt) {
  // Exact solution: a Gaussian keeps its shape and its variance along each axis grows by 2 D t.
  const float D = 0.5f, dt = 0.2f, sigma0 = 3.0f;  // diffusion number D dt / dx^2 = 0.1
  const int steps = 200;                           // t = 40 s: variance 9 -> 49 m2
  tracers(1);
  ctrl.incl_visc = true;
  ctrl.scal_mix_mod = 1;  // CONSTANT
  ctrl.global_horizontal_scalar_diffusivity = {D, 0.0f};
  ASSERT_TRUE(build_rect(
      61, 61, [](double, double) { return -1.0f; }, 0.0f))
      << err();
  const int32_t j = fvglobal_mod::jtra1;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c) - 30.5, y = cell.ctrd(2, c) - 30.5;
    cell.U(j, c) = static_cast<float>(std::exp(-(x * x + y * y) / (2.0 * sigma0 * sigma0)));
  }
  const moments m0 = moments_of(cell, j);
  const double mass0 = content(j);
  run(steps, dt, 4);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const moments m1 = moments_of(cell, j);
  const double want = 2.0 * D * dt * steps;
  EXPECT_REL(m1.vx - m0.vx, want, 0.02) << "x";
  EXPECT_REL(m1.vy - m0.vy, want, 0.02) << "y";
  EXPECT_REL(content(j), mass0, 1e-5);
  EXPECT_NEAR(m1.mx, m0.mx, 1e-3);
  // the water stays at rest
  for (int32_t c = 1; c <= cell.NC2; ++c) ASSERT_EQ(cell.U(2, c), 0.0f) << c;
}

struct order_case {
  const char* name;
  int32_t order, limiter;
};

class UniformStream : public ModelTest, public ::testing::WithParamInterface<order_case> {};

TEST_P(UniformStream, AdvectsATracerConservingItsMassAndCreatingNoNewExtrema) {
  const order_case oc = GetParam();
  tracers(1);
  ctrl.spat_order = {oc.order, 1};
  ctrl.limiter = {oc.limiter, 2};
  ASSERT_TRUE(build_rect(
      30, 6, [](double, double) { return -1.0f; }, 0.0f))
      << err();
  const int32_t j = fvglobal_mod::jtra1;
  const float u0 = 0.5f;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
    cell.U(2, c) = u0 * cell.U(1, c);
    const bool blob = x > 6.0 && x < 12.0 && y > 1.0 && y < 5.0;
    // a ramp and a plateau: smooth parts and steps for the limiters
    cell.U(j, c) = blob ? static_cast<float>(std::min(1.0, 0.25 * (x - 6.0))) * cell.U(1, c) : 0.0f;
  }
  const double mass0 = content(j);
  const moments m0 = moments_of(cell, j);
  const float dt = 0.1f;  // Courant number (sqrt(g h) + u) dt / dx = 0.36
  const int steps = 60;
  run(steps, dt, 3);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_REL(content(j), mass0, 1e-5) << oc.name;
  float cmin = 1.0f, cmax = 0.0f;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const float conc = cell.U(j, c) / cell.U(1, c);
    cmin = std::min(cmin, conc);
    cmax = std::max(cmax, conc);
  }
  EXPECT_GE(cmin, -1e-6f) << oc.name;
  EXPECT_LE(cmax, 1.0f + 1e-6f) << oc.name;
  // the tracer did move with the stream (about u t = 3 m; waves from the walls slow it a little)
  const moments m1 = moments_of(cell, j);
  EXPECT_GT(m1.mx - m0.mx, 0.5 * u0 * dt * steps) << oc.name;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, UniformStream,
    ::testing::Values(order_case{"first order", 1, 1}, order_case{"LCD", 2, 1}, order_case{"MLG", 2, 2}),
    [](const auto& info) {
      return std::string(info.param.order == 1 ? "First" : info.param.limiter == 1 ? "Lcd" : "Mlg");
    });

TEST_F(ModelTest, SecondOrderStepsWithMixingGiveTheSameBitsOnOneThreadAndOnMany) {
  tracers(1);
  ctrl.spat_order = {2, 1};
  ctrl.incl_visc = true;
  ctrl.mom_mix_mod = 2;
  ctrl.scal_mix_mod = 2;
  ctrl.global_horizontal_eddy_viscosity = 0.2f;
  ctrl.global_horizontal_scalar_diffusivity = {0.2f, 0.0f};
  std::vector<float> reference;
  for (const int threads : {1, 2, 5}) {
    ASSERT_TRUE(build_rect(
        9, 7, [](double x, double y) { return static_cast<float>(-1.0 + 0.05 * x * y / 10.0); }, 0.2f))
        << err();
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const double x = cell.ctrd(1, c), y = cell.ctrd(2, c);
      cell.U(2, c) = static_cast<float>(0.3 * std::sin(y)) * cell.U(1, c);
      cell.U(3, c) = static_cast<float>(0.2 * std::cos(x)) * cell.U(1, c);
      cell.U(fvglobal_mod::jtra1, c) = static_cast<float>(x < 4.0 ? 1.0 : 0.0) * cell.U(1, c);
    }
    run(40, 0.05f, threads);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    const std::vector<float> now(cell.U.begin(), cell.U.end());
    if (reference.empty()) {
      reference = now;
    } else {
      EXPECT_EQ(now, reference) << threads << " threads";
    }
  }
}

class LakeAtRest : public ModelTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LakeAtRest, StaysAtRestOverAnUnevenPartlyDryBedAtSecondOrder) {
  ctrl.spat_order = {2, 1};
  ctrl.limiter = {GetParam(), 2};
  const float eta = 0.5f;
  ASSERT_TRUE(build_rect(
      12, 10,
      [](double x, double y) {
        return static_cast<float>(-0.2 + 1.0 * std::sin(0.7 * x) * std::cos(0.5 * y) + 0.02 * x);
      },
      eta))
      << err();
  run(100, 0.05f, 3);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  int dry = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    if (cell.Zb(c) < eta) {
      EXPECT_NEAR(cell.U(1, c) + cell.Zb(c), eta, 2e-6f) << c;
    } else {
      EXPECT_LE(cell.U(1, c), 1e-6f) << c;  // the banks stay dry
      ++dry;
    }
    EXPECT_NEAR(cell.U(2, c), 0.0f, 2e-6f) << c;
    EXPECT_NEAR(cell.U(3, c), 0.0f, 2e-6f) << c;
  }
  EXPECT_GT(dry, 10);
}

INSTANTIATE_TEST_SUITE_P(Limiters, LakeAtRest, ::testing::Values(1, 2),
                         [](const auto& info) { return std::string(info.param == 1 ? "Lcd" : "Mlg"); });

TEST_F(ModelTest, SmagorinskyViscosityOfALinearShearIsItsClosedForm) {
  // u = a y: the strain measure is S = a / sqrt(2), so nu = (C l)^2 a / sqrt(2) with l the face's
  // Smagorinsky length (sub-depth: at least the depth).  Checked at faces away from the walls,
  // where the vertex values reproduce the linear field exactly.
  const float a = 0.02f, C = 0.5f;
  struct variant {
    int32_t model;
    float depth;
  };
  for (const variant v : {variant{2, 1.0f}, variant{3, 1.0f}, variant{3, 3.0f}}) {
    ctrl.incl_visc = true;
    ctrl.mom_mix_mod = v.model;
    ctrl.scal_mix_mod = 2;
    ctrl.global_horizontal_eddy_viscosity = C;
    ctrl.global_horizontal_scalar_diffusivity = {C, 0.0f};
    ASSERT_TRUE(build_rect(
        8, 8, [](double, double) { return 0.0f; }, v.depth))
        << err();
    for (int32_t c = 1; c <= cell.NC2; ++c)
      cell.U(2, c) = a * static_cast<float>(cell.ctrd(2, c)) * cell.U(1, c);
    refresh();
    fvface_mod::fvface_turb_horiz(face, 1.0f);
    int checked = 0;
    for (int32_t f = 1; f <= face.NF3; ++f) {
      const double xm = face.ctrd(1, f), ym = face.ctrd(2, f);
      if (xm < 1.5 || xm > 6.5 || ym < 1.5 || ym > 6.5) continue;
      const double l = v.model == 3 ? std::max<double>(face.Lsmag(f), v.depth) : face.Lsmag(f);
      const double want = C * l * C * l * a / std::sqrt(2.0);
      EXPECT_REL(face.Dv(f), want, 1e-5) << "model " << v.model << " face " << f;
      EXPECT_REL(face.Ds(1, f), C * face.Lsmag(f) * C * face.Lsmag(f) * a / std::sqrt(2.0), 1e-5);
      EXPECT_EQ(face.Ds(1, f), face.Ds(3, f));
      ++checked;
    }
    EXPECT_GT(checked, 40);
  }
  // no strain: the lower limit
  ctrl.global_horizontal_eddy_viscosity_limits = {0.125f, 9.99e9f};
  ctrl.mom_mix_mod = 2;
  ASSERT_TRUE(build_rect(
      4, 4, [](double, double) { return 0.0f; }, 1.0f))
      << err();
  refresh();
  fvface_mod::fvface_turb_horiz(face, 1.0f);
  for (int32_t f = 1; f <= face.NF3; ++f) EXPECT_EQ(face.Dv(f), 0.125f) << f;
}

}  // namespace
