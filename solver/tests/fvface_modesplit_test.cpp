// Mode-split coupling of the faces: the reset of the external set from the internal one (copied
// or summed over the layers), the integration of the external fluxes with the sub-loop's exit
// flag, their average, and the correction of the layer fluxes to the external averages.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/// A face set of 2D faces with the given layer counts; ext builds the external kind (NU = 3 and
/// the integrated fluxes).  Cells: 2D face i has cells on both sides in its first `both[i]`
/// layers and only a left one below.
fvface_type::fvface make_set(const std::vector<int32_t>& nl, int32_t nu, bool ext,
                             const std::vector<int32_t>& both = {}) {
  fvface_type::fvface s;
  s.NF2 = static_cast<int32_t>(nl.size());
  for (int32_t n : nl) s.NF3 += n;
  s.is3d = s.NF2 < s.NF3;
  s.NU = nu;
  s.ext = ext;
  s.NL.allocate(s.NF2);
  s.idx3.allocate(s.NF2);
  s.cell.allocate(2, s.NF3);
  s.dZ.allocate(2, s.NF3);
  for (auto* a : {&s.FiL, &s.FiR, &s.UL, &s.UR}) a->allocate(nu, s.NF3);
  s.Fv.allocate_bounds({fv::bounds{2, nu}, fv::bounds{1, s.NF3}});
  s.Pe_dt.allocate(2, s.NF3);
  s.dP.allocate(s.NF3);
  s.CFL_dx.allocate(s.NF3);
  s.stat.allocate(s.NF3);
  s.stat.fill(fvface_type::ltrue);
  if (ext) {
    s.FiL_star.allocate(3, s.NF3);
    s.FiR_star.allocate(3, s.NF3);
  }
  int32_t k = 1;
  for (int32_t i = 1; i <= s.NF2; ++i) {
    s.NL(i) = nl[static_cast<size_t>(i - 1)];
    s.idx3(i) = k;
    for (int32_t l = 0; l < s.NL(i); ++l, ++k) {
      const bool two = both.empty() || l < both[static_cast<size_t>(i - 1)];
      s.cell(1, k) = 10 + k;
      s.cell(2, k) = two ? 20 + k : 0;
    }
  }
  return s;
}

class FaceModeSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
    fvglobal_mod::incl_visc = true;
  }
  void TearDown() override {
    fvglobal_mod::fvinitparams(fvctrl_type::fvctrl{});
    fvglobal_mod::fvinitglobal(fvctrl_type::fvctrl{});
  }
};

TEST_F(FaceModeSplit, ResetOfALayeredRunSumsTheLayersOfEveryActiveFace) {
  auto face = make_set({3, 2, 1, 2}, 4, false);
  auto ext = make_set({1, 1, 1, 1}, 3, true);
  const float dp[8] = {0.5f, 0.25f, 0.125f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  const float pe1[8] = {50.0f, 20.0f, nan, 70.0f, 60.0f, 12000.0f, 9.0f, 8.0f};
  for (int32_t k = 1; k <= 8; ++k) {
    face.dP(k) = dp[k - 1];
    face.Fv(2, k) = static_cast<float>(k);
    face.Fv(3, k) = -2.0f * static_cast<float>(k);
    face.Pe_dt(1, k) = pe1[k - 1];
    face.Pe_dt(2, k) = 100.0f + static_cast<float>(k);
  }
  // the last 2D face is dry: it keeps its previous external values
  face.stat(7) = face.stat(8) = fvface_type::lfalse;
  ext.dP(4) = -1.0f;
  ext.Pe_dt(1, 4) = -2.0f;
  for (int32_t f = 1; f <= 4; ++f) ext.FiL_star(1, f) = ext.FiR_star(3, f) = 9.0f;
  fvface_mod::fvface_reset_external_mode(ext, face);
  EXPECT_EQ(ext.dP(1), 0.5f + 0.25f + 0.125f);
  EXPECT_EQ(ext.dP(2), 3.0f);
  EXPECT_EQ(ext.dP(3), 3.0f);
  EXPECT_EQ(ext.Fv(2, 1), 6.0f);
  EXPECT_EQ(ext.Fv(3, 2), -18.0f);
  EXPECT_EQ(ext.Pe_dt(1, 1), 20.0f);    // the NaN does not win
  EXPECT_EQ(ext.Pe_dt(1, 3), 9999.0f);  // nothing below 9999
  EXPECT_EQ(ext.Pe_dt(2, 2), 104.0f);
  EXPECT_EQ(ext.dP(4), -1.0f);
  EXPECT_EQ(ext.Pe_dt(1, 4), -2.0f);
  for (int32_t f = 1; f <= 4; ++f) {
    EXPECT_EQ(ext.FiL_star(1, f), 0.0f);
    EXPECT_EQ(ext.FiR_star(3, f), 0.0f);
  }
}

TEST_F(FaceModeSplit, ResetOfSetsLayeredAlikeCopiesFaceByFaceAndAnEmptySetIsLeftAlone) {
  auto face = make_set({1, 1, 1}, 5, false);
  auto ext = make_set({1, 1, 1}, 3, true);
  for (int32_t f = 1; f <= 3; ++f) {
    face.dP(f) = 0.1f * static_cast<float>(f);
    face.Fv(2, f) = 1.0f + static_cast<float>(f);
    face.Fv(3, f) = 2.0f + static_cast<float>(f);
    face.Fv(4, f) = 99.0f;
    face.Pe_dt(1, f) = 3.0f;
    face.Pe_dt(2, f) = 4.0f;
  }
  face.stat(2) = fvface_type::lfalse;  // copied whatever the status
  fvface_mod::fvface_reset_external_mode(ext, face);
  for (int32_t f = 1; f <= 3; ++f) {
    EXPECT_EQ(ext.dP(f), face.dP(f));
    EXPECT_EQ(ext.Fv(2, f), face.Fv(2, f));
    EXPECT_EQ(ext.Fv(3, f), face.Fv(3, f));
    EXPECT_EQ(ext.Pe_dt(2, f), 4.0f);
  }
  // without viscous terms only dP is handed over
  fvglobal_mod::incl_visc = false;
  face.Fv(2, 1) = 50.0f;
  fvface_mod::fvface_reset_external_mode(ext, face);
  EXPECT_EQ(ext.Fv(2, 1), 2.0f);
  fvface_type::fvface empty;
  fvface_mod::fvface_reset_external_mode(empty, face);
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(FaceModeSplit, IntegrationRaisesTheExitFlagOnlyWhenAnOutflowExceedsNinetyPercentOfItsSide) {
  auto ext = make_set({1, 1}, 3, true);
  for (int32_t f = 1; f <= 2; ++f) {
    ext.UL(1, f) = ext.UR(1, f) = 1.0f;
    ext.CFL_dx(f) = 2.0f;
  }
  // face 1: leaves the left side at 0.45 m2/s, face 2 the right side at 0.3 m2/s
  ext.FiL(1, 1) = 0.45f;
  ext.FiR(1, 1) = -0.45f;
  ext.FiL(1, 2) = -0.3f;
  ext.FiR(1, 2) = 0.3f;
  ext.FiL(2, 1) = 1.5f;
  bool exit = false;
  fvface_mod::fvface_integrate_invisc_flux(ext, 2.0f, exit);  // 0.9 of 1.8: not yet
  EXPECT_FALSE(exit);
  EXPECT_EQ(ext.FiL_star(1, 1), 0.9f);
  EXPECT_EQ(ext.FiL_star(2, 1), 3.0f);
  fvface_mod::fvface_integrate_invisc_flux(ext, 2.0f, exit);  // 1.8 of 1.8: exactly, still not
  EXPECT_EQ(ext.FiL_star(1, 1), 1.8f);
  EXPECT_FALSE(exit);
  fvface_mod::fvface_integrate_invisc_flux(ext, 1.0f, exit);  // 2.25 > 1.8
  EXPECT_TRUE(exit);
  // a set flag stays set; the average divides by the summed time
  ext.FiL(1, 1) = 0.0f;
  fvface_mod::fvface_integrate_invisc_flux(ext, 1.0f, exit);
  EXPECT_TRUE(exit);
  fvface_mod::fvface_average_invisc_flux(ext, 6.0f);
  EXPECT_EQ(ext.FiL(1, 1), 2.25f / 6.0f);
  EXPECT_EQ(ext.FiR(1, 2), ext.FiR_star(1, 2) / 6.0f);
  // a set without integrated fluxes is not an external one: nothing happens
  auto face = make_set({1}, 3, false);
  face.FiL(1, 1) = 5.0f;
  exit = false;
  fvface_mod::fvface_integrate_invisc_flux(face, 1.0f, exit);
  fvface_mod::fvface_average_invisc_flux(face, 2.0f);
  EXPECT_FALSE(exit);
  EXPECT_EQ(face.FiL(1, 1), 5.0f);
}

TEST_F(FaceModeSplit, ExitFlagIsTheSameWhicheverThreadHoldsTheDrainingFace) {
  const int32_t nf = 1000;
  for (int32_t drain : {1, 377, 1000}) {
    for (int threads : {1, 3, 8}) {
      std::vector<int32_t> nl(nf, 1);
      auto ext = make_set(nl, 3, true);
      for (int32_t f = 1; f <= nf; ++f) {
        ext.UL(1, f) = ext.UR(1, f) = 1.0f;
        ext.CFL_dx(f) = 1.0f;
        ext.FiL(1, f) = f == drain ? 1.0f : 0.1f;
      }
      bool exit = false;
#pragma omp parallel num_threads(threads)
      fvface_mod::fvface_integrate_invisc_flux(ext, 1.0f, exit);
      EXPECT_TRUE(exit) << "face " << drain << ", " << threads << " threads";
    }
  }
}

TEST_F(FaceModeSplit, CorrectedLayerFluxesAddUpToTheExternalAveragesAndKeepTheirScalars) {
  // 2D face 1: three layers open on both sides; 2D face 2: the first layer open on both sides, the
  // second only on the left (the right column is shallower).
  auto face = make_set({3, 2}, 5, false, {3, 1});
  auto ext = make_set({1, 1}, 3, true);
  const float dzl[5] = {0.5f, 1.0f, 1.5f, 0.8f, 0.4f};
  const float dzr[5] = {0.5f, 1.0f, 1.5f, 0.8f, 0.0f};
  for (int32_t k = 1; k <= 5; ++k) {
    face.dZ(1, k) = dzl[k - 1];
    face.dZ(2, k) = dzr[k - 1];
    for (int32_t m = 1; m <= 5; ++m) {
      face.FiL(m, k) = 0.1f * static_cast<float>(m + k);
      face.FiR(m, k) = -0.05f * static_cast<float>(m * k);
    }
  }
  const float eL[2][3] = {{2.0f, -1.0f, 0.5f}, {0.75f, 0.3f, -0.2f}};
  const float eR[2][3] = {{-2.0f, 0.9f, -0.4f}, {-0.75f, -0.1f, 0.25f}};
  for (int32_t i = 1; i <= 2; ++i) {
    for (int32_t m = 1; m <= 3; ++m) {
      ext.FiL(m, i) = eL[i - 1][m - 1];
      ext.FiR(m, i) = eR[i - 1][m - 1];
    }
  }
  const auto before = face.FiL;
  fvface_mod::fvface_correct_internal_mode(face, ext);
  // face 1: everything adds up; the mass correction goes by the mean thickness
  for (int32_t m = 1; m <= 3; ++m) {
    EXPECT_NEAR(face.FiL(m, 1) + face.FiL(m, 2) + face.FiL(m, 3), eL[0][m - 1], 2e-6) << m;
    EXPECT_NEAR(face.FiR(m, 1) + face.FiR(m, 2) + face.FiR(m, 3), eR[0][m - 1], 2e-6) << m;
  }
  const float sum1 = before(1, 1) + before(1, 2) + before(1, 3);
  EXPECT_FLOAT_EQ(face.FiL(1, 3) - before(1, 3), 1.5f * (2.0f - sum1) / 3.0f);
  // face 2: mass only through the layer open on both sides, momentum of each side over its own
  EXPECT_FLOAT_EQ(face.FiL(1, 4), eL[1][0]);
  EXPECT_EQ(face.FiL(1, 5), before(1, 5));
  EXPECT_NEAR(face.FiL(2, 4) + face.FiL(2, 5), eL[1][1], 2e-6);
  EXPECT_FLOAT_EQ(face.FiR(2, 4), eR[1][1]);
  EXPECT_FLOAT_EQ(face.FiR(2, 5), -0.05f * 2.0f * 5.0f);
  // the scalar entries are not the external mode's business
  for (int32_t k = 1; k <= 5; ++k) {
    for (int32_t m = 4; m <= 5; ++m) EXPECT_EQ(face.FiL(m, k), before(m, k));
  }
}

TEST_F(FaceModeSplit, CorrectionOfSetsLayeredAlikeTakesTheExternalAveragesExactly) {
  auto face = make_set({1, 1}, 4, false);
  auto ext = make_set({1, 1}, 3, true);
  for (int32_t f = 1; f <= 2; ++f) {
    for (int32_t m = 1; m <= 3; ++m) {
      ext.FiL(m, f) = 0.3f * static_cast<float>(m) + static_cast<float>(f);
      ext.FiR(m, f) = -ext.FiL(m, f);
    }
    face.FiL(4, f) = 7.0f;
  }
  fvface_mod::fvface_correct_internal_mode(face, ext);
  for (int32_t f = 1; f <= 2; ++f) {
    for (int32_t m = 1; m <= 3; ++m) {
      EXPECT_EQ(face.FiL(m, f), ext.FiL(m, f));
      EXPECT_EQ(face.FiR(m, f), ext.FiR(m, f));
    }
    EXPECT_EQ(face.FiL(4, f), 7.0f);
  }
}

TEST_F(FaceModeSplit, DepthAveragesWeighTheValues) {
  const std::vector<float> a = {1.0f, 2.0f, 4.0f}, w = {1.0f, 1.0f, 2.0f}, eq = {3.0f, 3.0f, 3.0f};
  EXPECT_FLOAT_EQ(fvface_mod::depth_average_1(a, eq), 7.0f / 3.0f);
  EXPECT_FLOAT_EQ(fvface_mod::depth_average_1(a, w), 11.0f / 4.0f);
  fv::farray<float, 2> m(2, 3);
  for (int32_t j = 1; j <= 3; ++j) {
    m(1, j) = a[static_cast<size_t>(j - 1)];
    m(2, j) = -2.0f * a[static_cast<size_t>(j - 1)];
  }
  std::vector<float> r(2);
  fvface_mod::depth_average_2(r, m, w);
  EXPECT_FLOAT_EQ(r[0], 11.0f / 4.0f);
  EXPECT_FLOAT_EQ(r[1], -11.0f / 2.0f);
  fv::farray<float, 2> one(2, 1);
  one(1, 1) = 5.0f;
  one(2, 1) = -1.0f;
  const std::vector<float> w1 = {0.3f};
  fvface_mod::depth_average_2(r, one, w1);
  EXPECT_FLOAT_EQ(r[0], 5.0f);
  EXPECT_FLOAT_EQ(r[1], -1.0f);
}

}  // namespace
