// Parametric vertical mixing against hand values: the squared shear and buoyancy frequencies
// between layer centres, the parabolic eddy viscosity with its Richardson-number factors; the
// vertical mixing update of a stratified lake; and the second-order vertical reconstruction with
// its three slope limiters.
#include <cmath>
#include <string>

#include "mesh/fvnode_type.hpp"
#include "solver/fvturb_mod.hpp"
#include "solver/tests/fv3d_fixture.hpp"
#include "solver/tests/turb_column.hpp"

namespace {

using layeredtest::Layered;

/// Columns laid out as the cell record does: layer cells from the surface, layer faces
/// c+idx3(c)-1 .. c+idx3(c)+NL(c)-1.
struct columns {
  int32_t nc2, nc3, nf, nu;
  fv::farray<int32_t> NL, idx3, idx2;
  fv::farray<float> dZ, spf2, bvf2, sigma, us, ub;
  fv::farray<float, 2> U, Uprim, Nu;
  columns(std::initializer_list<int32_t> layers, int32_t nu_) : nu(nu_) {
    nc2 = static_cast<int32_t>(layers.size());
    NL.allocate(nc2);
    idx3.allocate(nc2);
    int32_t k = 1, c = 1;
    for (int32_t n : layers) {
      NL(c) = n;
      idx3(c) = k;
      k += n;
      ++c;
    }
    nc3 = k - 1;
    nf = nc2 + nc3;
    idx2.allocate(nc3);
    for (int32_t i = 1; i <= nc2; ++i)
      for (int32_t j = idx3(i); j < idx3(i) + NL(i); ++j) idx2(j) = i;
    for (auto* a : {&dZ, &sigma}) a->allocate(nc3);
    for (auto* a : {&spf2, &bvf2}) {
      a->allocate(nf);
      a->fill(-1.0f);  // untouched faces keep this
    }
    for (auto* a : {&us, &ub}) a->allocate(nc2);
    U.allocate(nu, nc3);
    Uprim.allocate(nu, nc3);
    Nu.allocate_bounds({fv::bounds{2, nu}, fv::bounds{1, nf}});
    Nu.fill(-1.0f);
  }
  int32_t face(int32_t c, int32_t k) const { return c + idx3(c) + k - 1; }  // below layer k
};

class TurbVert : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvctrl_type::fvctrl ctrl;
    ctrl.incl_sal = {true, true};
    fvglobal_mod::fvinitparams(ctrl);  // NU = 4, salinity at 4
    fvglobal_mod::fvinitglobal(ctrl);
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    fverror_mod::reset_for_tests();
  }
};

TEST_F(TurbVert, ShearAndStratificationAreSquaredGradientsBetweenLayerCentresWithTheSpacingFloored) {
  columns col({3, 1}, 4);
  const float dz[] = {1.0f, 0.0006f, 0.0008f, 2.0f};
  const float u[] = {1.0f, 0.4f, 0.3999f, 5.0f}, v[] = {0.0f, 0.3f, 0.3f, 5.0f};
  const float s[] = {0.001f, 0.004f, 0.0041f, 0.0f};
  for (int32_t j = 1; j <= 4; ++j) {
    col.dZ(j) = dz[j - 1];
    col.Uprim(2, j) = u[j - 1];
    col.Uprim(3, j) = v[j - 1];
    col.sigma(j) = s[j - 1];
  }
  fvturb_mod::shear(col.spf2, col.Uprim, col.nc2, col.nc3, col.idx2, col.idx3, col.NL, col.dZ);
  fvturb_mod::stratification(col.bvf2, col.sigma, col.nc2, col.nc3, col.idx2, col.idx3, col.NL, col.dZ);
  const double d1 = 0.5 * (1.0 + 0.0006);  // the second spacing, 0.0007 m, is floored at 0.001 m
  const double s1 = std::pow(0.6 / d1, 2) + std::pow(0.3 / d1, 2), s2 = std::pow(0.0001 / 0.001, 2);
  const double g = fvglobal_mod::g;
  const double n1 = g * 0.003 / d1, n2 = g * 0.0001 / 0.001;
  const double e_spf[] = {s1, s1, s2, s2}, e_bvf[] = {n1, n1, n2, n2};  // surface and bed copy
  for (int32_t f = 1; f <= 4; ++f) {
    EXPECT_REL(col.spf2(f), e_spf[f - 1], 2e-3) << "face " << f;
    EXPECT_REL(col.bvf2(f), e_bvf[f - 1], 2e-3) << "face " << f;
  }
  // a column of one layer keeps its faces as they were
  EXPECT_EQ(col.spf2(5), -1.0f);
  EXPECT_EQ(col.bvf2(6), -1.0f);
}

TEST_F(TurbVert,
       ParametricViscosityIsParabolicBelowMidDepthScaledByTheRichardsonNumberAndForMomentumByTheLogLaw) {
  // 4 layers of 1 m, u* = 0.05 m/s (the larger of surface and bed), c1 = c2 = kappa
  columns col({4, 4, 1}, 4);
  const float kap = fvglobal_mod::kappa;
  fvglobal_mod::vert_mix_par = {kap, kap};
  for (int32_t j = 1; j <= col.nc3; ++j) {
    col.dZ(j) = 1.0f;
    col.U(1, j) = 4.0f;
  }
  for (int32_t j = 5; j <= 8; ++j) col.U(1, j) = fvglobal_mod::hwet;  // at the wet depth: dry
  col.us(1) = 0.02f;
  col.ub(1) = 0.05f;
  // face 1 neutral, face 2 stable with Ri = 1, face 3 unstable
  col.spf2.fill(0.0f);
  col.bvf2.fill(0.0f);
  col.spf2(col.face(1, 2)) = 0.01f - 1e-8f;
  col.bvf2(col.face(1, 2)) = 0.01f;
  col.bvf2(col.face(1, 3)) = -0.01f;
  fvturb_mod::vert_mix_parametric(col.Nu, col.U, col.us, col.ub, col.spf2, col.bvf2, col.nc2, col.idx3, col.NL,
                                  col.dZ);
  const double nuw = fvglobal_mod::nuw, pr = fvglobal_mod::prandtl_0, k = kap, us = 0.05, h = 4.0;
  const double upper = nuw + k * us * h / 4.0;                  // z = 3 and z = 2 (z/h >= 0.5)
  const double lower = nuw + us * 1.0 * (k - k * 1.0 / h);      // z = 1
  const double fv = std::sqrt(11.0), fs = fv / std::pow(4.33, 1.5);  // Ri = 1
  // Momentum divides by the distance at which the log law's layer means differ as they do, the
  // means of ln z over the unit layers below and above the face (the bed layer's from z = 0):
  // 2 ln 2 at the bed layer's top face, where the centre spacing is 1.
  const auto mean_ln = [](double lo, double hi) {
    const auto F = [](double z) { return z > 0.0 ? z * std::log(z) - z : 0.0; };
    return (F(hi) - F(lo)) / (hi - lo);
  };
  const auto log_factor = [&](double x) { return 1.0 / (x * (mean_ln(x, x + 1.0) - mean_ln(x - 1.0, x))); };
  EXPECT_NEAR(log_factor(1.0), 1.0 / (2.0 * std::log(2.0)), 1e-12);
  const double mom[] = {upper * log_factor(3.0), upper * fv * log_factor(2.0), lower * log_factor(1.0)};
  const double sal[] = {upper / pr, upper * fs, lower / pr};
  for (int32_t kf = 1; kf <= 3; ++kf) {
    const int32_t f = col.face(1, kf);
    EXPECT_REL(col.Nu(2, f), mom[kf - 1], 1e-5) << "face " << kf;
    EXPECT_REL(col.Nu(3, f), mom[kf - 1], 1e-5) << "face " << kf;
    EXPECT_REL(col.Nu(4, f), sal[kf - 1], 1e-5) << "face " << kf;
  }
  // surface and bed faces are not written; a column at the wet depth mixes nothing; one layer
  // is left alone
  EXPECT_EQ(col.Nu(2, col.face(1, 0)), -1.0f);
  EXPECT_EQ(col.Nu(4, col.face(1, 4)), -1.0f);
  for (int32_t kf = 1; kf <= 3; ++kf) EXPECT_EQ(col.Nu(2, col.face(2, kf)), 0.0f);
  EXPECT_EQ(col.Nu(2, col.face(3, 0)), -1.0f);
  EXPECT_EQ(col.Nu(2, col.face(3, 1)), -1.0f);
}

// The vertical mixing update of a stratified lake under PARAMETRIC: the stable column mixes
// salinity less than momentum; under EXTERNAL each column goes to the plug-in with the shear and
// stratification just computed (the delivered plug-in hands everything back unchanged).
TEST_F(Layered, VerticalMixingUpdatesTakeShearAndStratificationFromTheColumn) {
  ctrl.vert_mix_mod = 1;
  ctrl.vert_mix_par = {0.4f, 0.4f};
  ASSERT_TRUE(build_layers(2, 1, 10.0, [](double) { return -4.0; }, "0.75\n0.5\n0.25\n")) << err();
  start(0.0f, [](double, double d) { return static_cast<float>(10.0 + 2.0 * d); });
  for (int32_t c = 1; c <= cell.NC2; ++c) cell.utau_b(c) = 0.05f;
  for (int32_t j = 1; j <= cell.NC3; ++j) cell.Uprim(2, j) = 0.1f * static_cast<float>(j % 4);
  fvcell_mod::fvcell_turb_vert(cell, t_last, 0.0f);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const auto& z = cell.zface;
  const int32_t f = cell.idx3(1) + 1;  // below the top layer of column 1
  EXPECT_GT(z.bvf2(f), 0.0f);
  EXPECT_REL(z.spf2(f), std::pow(0.1 / 1.0, 2), 1e-5);
  EXPECT_LT(z.Nu(fvglobal_mod::jsal, f), z.Nu(2, f));

  // EXTERNAL: the plug-in's column record as a plug-in sizes it
  turbtest::size_column(4);
  const auto& t = ravlenfv_external_turb::turb;
  fvglobal_mod::vert_mix_mod = 2;
  cell.zface.ext_turb1.allocate(cell.zface.NF);
  cell.zface.ext_turb2.allocate(cell.zface.NF);
  cell.zface.ext_turb3.allocate(cell.zface.NF);
  fvcell_mod::fvcell_turb_vert(cell, t_last, 0.0f);
  EXPECT_FALSE(fverror_mod::errstat) << err();
  // the last column handed over was column 2; record face k is k faces above the bed
  const int32_t bed2 = 2 + cell.idx3(2) + cell.NL(2) - 1;
  for (int32_t k = 0; k <= 4; ++k) {
    EXPECT_FLOAT_EQ(static_cast<float>(*ravlenfv_at_real64_1d(&t.spf2, k)), z.spf2(bed2 - k)) << k;
    EXPECT_FLOAT_EQ(static_cast<float>(*ravlenfv_at_real64_1d(&t.bvf2, k)), z.bvf2(bed2 - k)) << k;
  }
  turbtest::free_column();
}

// Second-order vertical profile: with unit layers the quotients are the differences, tu to the
// cell above and tl to the cell below; the face values are U +- slope * alphar * 0.5.
TEST_F(Layered, VerticalReconstructionLimitsTheSlopeAndKeepsScalarsFromGoingNegative) {
  ctrl.spat_order = {1, 2};
  ASSERT_TRUE(build_layers(1, 1, 10.0, [](double) { return -5.0; }, "0.8\n0.6\n0.4\n0.2\n")) << err();
  start(0.0f, [](double, double) { return 1.0f; });
  const int32_t t = cell.idx3(1), js = fvglobal_mod::jsal;
  struct row {
    int32_t lim;
    float above, mid, below;  // U(2) of layers 2, 3, 4 (layer 3 the one checked)
    float slope;
  };
  for (const row r : {row{1, 4.0f, 3.0f, 0.0f, 1.0f}, row{2, 4.0f, 3.0f, 0.0f, 2.0f}, row{3, 4.0f, 3.0f, 0.0f, 2.0f},
                      row{3, 4.0f, 3.0f, 1.5f, 1.5f}, row{1, 1.0f, 3.0f, 0.0f, 0.0f}}) {
    fvglobal_mod::limiter[1] = r.lim;
    cell.U(2, t + 1) = r.above;
    cell.U(2, t + 2) = r.mid;
    cell.U(2, t + 3) = r.below;
    fvcell_mod::fvcell_reconstruct(cell, face, fvnode_type::fvnode{});
    const float d = r.slope * 0.5f;
    EXPECT_FLOAT_EQ(cell.Ukz(2, 1, t + 2), r.mid + d) << "limiter " << r.lim << " below " << r.below;
    EXPECT_FLOAT_EQ(cell.Ukz(2, 2, t + 2), r.mid - d) << "limiter " << r.lim << " below " << r.below;
  }
  // top and bottom layers stay first order
  EXPECT_EQ(cell.Ukz(2, 1, t), cell.U(2, t));
  EXPECT_EQ(cell.Ukz(2, 2, t + 4), cell.U(2, t + 4));
  // a scalar of little content on a steep profile: the lower face value goes to zero, not below
  fvglobal_mod::limiter[1] = 1;
  cell.U(js, t + 1) = 2.0f;
  cell.U(js, t + 2) = 0.1f;
  cell.U(js, t + 3) = -1.0f;
  fvcell_mod::fvcell_reconstruct(cell, face, fvnode_type::fvnode{});
  EXPECT_GE(cell.Ukz(js, 2, t + 2), -1e-7f);
  EXPECT_NEAR(cell.Ukz(js, 2, t + 2), 0.0f, 1e-7f);
  EXPECT_NEAR(cell.Ukz(js, 1, t + 2), 0.2f, 1e-6f);
  cell.U(js, t + 2) = 0.0f;
  fvcell_mod::fvcell_reconstruct(cell, face, fvnode_type::fvnode{});
  EXPECT_EQ(cell.Ukz(js, 1, t + 2), 0.0f);
  EXPECT_EQ(cell.Ukz(js, 2, t + 2), 0.0f);
}

// Beside a layer of another thickness (the bed's cut layer of a z mesh, a thin surface layer) the
// limiters' slope of up to twice the quotient put a scalar's face value beyond the layer across
// the face: a layer 2 m thick of salinity 3 between 4 above (1 m) and 0 below (0.1 m) took 4.33 at
// its top face under MC and superbee.  Each face value stays between the two layers of its face.
TEST_F(Layered, AScalarsVerticalFaceValuesStayBetweenTheLayersOfTheFaceBesideAThinLayer) {
  ctrl.spat_order = {1, 2};
  ASSERT_TRUE(build_layers(1, 1, 10.0, [](double) { return -5.0; }, "0.8\n0.6\n0.4\n0.2\n")) << err();
  start(0.0f, [](double, double) { return 1.0f; });
  const int32_t t = cell.idx3(1), js = fvglobal_mod::jsal;
  struct row {
    float dz_above, dz, dz_below, above, below;
  };
  for (const int32_t lim : {1, 2, 3}) {
    for (const row r : {row{1.0f, 2.0f, 0.1f, 4.0f, 0.0f}, row{0.1f, 2.0f, 1.0f, 4.0f, 0.0f},
                        row{0.05f, 1.0f, 3.0f, 0.0f, 3.5f}}) {
      fvglobal_mod::limiter[1] = lim;
      cell.dZ(t + 1) = r.dz_above;
      cell.dZ(t + 2) = r.dz;
      cell.dZ(t + 3) = r.dz_below;
      cell.U(js, t + 1) = r.above;
      cell.U(js, t + 2) = 3.0f;
      cell.U(js, t + 3) = r.below;
      fvcell_mod::fvcell_reconstruct(cell, face, fvnode_type::fvnode{});
      const float top = cell.Ukz(js, 1, t + 2), bottom = cell.Ukz(js, 2, t + 2);
      const std::string what = "limiter " + std::to_string(lim) + " thicknesses " + std::to_string(r.dz_above) + ", " +
                               std::to_string(r.dz) + ", " + std::to_string(r.dz_below);
      EXPECT_GE(top, std::min(r.above, 3.0f)) << what;
      EXPECT_LE(top, std::max(r.above, 3.0f)) << what;
      EXPECT_GE(bottom, std::min(r.below, 3.0f)) << what;
      EXPECT_LE(bottom, std::max(r.below, 3.0f)) << what;
      EXPECT_NE(top, bottom) << what << ": the profile stays second order";
    }
  }
}

}  // namespace
