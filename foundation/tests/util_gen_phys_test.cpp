#include <gtest/gtest.h>

#include <cmath>

#include "error_reset_fixture.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/util_gen_mod_phys.hpp"

using namespace util_gen_mod;

namespace {

using Weights = testutil::ErrorResetTest;

}  // namespace

TEST(WaveNumber, SolvesTheDispersionRelationOverTheRangeItIsUsedFor) {
  // kh·tanh(kh) = 1 has the root 1.1996786402577337 (bisection to machine precision).
  EXPECT_NEAR(kh_calc_d(1.0), 1.1996786402577337, 1e-6);
  EXPECT_NEAR(kh_calc_r(1.0f), 1.1996786f, 1e-5f);
  // The iteration stops on a relative change below 1e-3 after a Newton step, whose error is
  // quadratic in the previous one: the residual is far below the stopping threshold.
  for (double y = 0.01; y < 10.0; y *= 1.37) {
    const double kd = kh_calc_d(y);
    EXPECT_NEAR(kd * std::tanh(kd) - y, 0.0, 1e-6 * y) << "y = " << y;
    const float kr = kh_calc_r(static_cast<float>(y));
    EXPECT_NEAR(kr * std::tanh(kr) - y, 0.0, 2e-5 * y) << "y = " << y;
  }
  EXPECT_NEAR(kh_calc_r(9.99f), 9.99f, 1e-3f);
  EXPECT_EQ(kh_calc_r(-1.0f), 0.0f);
  EXPECT_EQ(kh_calc_d(0.0), 0.0);
}

TEST(BedShear, StillWaterHasNoStress) {
  const auto t = bedshear_calc(5.0f, 0.0f, 0.0f, 1.0f, 0.0f, 8.0f, 0.0f, 0.01f, 0.01f);
  for (const float v : t) EXPECT_EQ(v, 0.0f);
}

TEST(BedShear, CurrentAloneFollowsTheRoughLogProfile) {
  // U = 1 m/s, z = 1 m, ks = 1 cm: the rough-bed friction velocity kU/ln(11 z/ks) exceeds the
  // smooth one, so tau = rho u*^2.
  const auto t = bedshear_calc(5.0f, 0.6f, 0.8f, 1.0f, 0.0f, 8.0f, 0.0f, 0.01f, 0.01f);
  const double ustar = 0.41 / std::log(1100.0);
  EXPECT_NEAR(t[0], 1000.0 * ustar * ustar, 1e-5 * t[0]);
  EXPECT_EQ(t[1], 0.0f);
  EXPECT_EQ(t[2], t[0]);
  EXPECT_FLOAT_EQ(t[3], t[0]);
  EXPECT_FLOAT_EQ(t[4], t[0]);
}

TEST(BedShear, OnASmoothBedTheViscousProfileWins) {
  // ks = 1 µm: u* solves u* = kU/ln(10 z u*/nu); iterate that to convergence independently.
  const auto t = bedshear_calc(5.0f, 1.0f, 0.0f, 1.0f, 0.0f, 8.0f, 0.0f, 1e-6f, 0.01f);
  double s = 0.41 / std::log(11.0 / 1e-6);
  for (int i = 0; i < 200; ++i) s = 0.41 / std::log(10.0 * s / 1.05e-6);
  EXPECT_GT(s, 0.41 / std::log(11.0 / 1e-6));
  EXPECT_NEAR(t[0], 1000.0 * s * s, 3e-3 * t[0]);  // the routine stops at a 1e-3 relative change
}

TEST(BedShear, WavesAloneGiveTheFrictionFactorStress) {
  const float ub = 0.5f, T = 8.0f, kw = 0.01f, theta = 30.0f;
  const auto t = bedshear_calc(5.0f, 0.0f, 0.0f, 1.0f, ub, T, theta, 0.01f, kw);
  const double A = ub * T / (2 * M_PI), Rw = ub * A / 1.05e-6;
  const double fw = std::max(0.035 * std::pow(Rw, -0.16), std::exp(5.21 * std::pow(kw / A, 0.194) - 5.98));
  const double tauw = 0.5 * 1000.0 * fw * ub * ub;
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_NEAR(t[1], tauw / std::sqrt(2.0), 1e-5 * tauw);
  EXPECT_EQ(t[2], 0.0f);
  EXPECT_NEAR(t[3], std::sqrt(0.5) * tauw, 1e-5 * tauw);
  EXPECT_NEAR(t[4], tauw, 1e-5 * tauw);
}

TEST(BedShear, WavesActFromTheLeastDepthUp) {
  const float hmin = 0.1f;
  const auto below =
      bedshear_calc(std::nextafter(hmin, 0.0f), 0.0f, 0.0f, 1.0f, 0.5f, 8.0f, 0.0f, 0.01f, 0.01f);
  const auto at = bedshear_calc(hmin, 0.0f, 0.0f, 1.0f, 0.5f, 8.0f, 0.0f, 0.01f, 0.01f);
  EXPECT_EQ(below[4], 0.0f);
  EXPECT_GT(at[4], 0.0f);
  // Combined current and waves enhance the mean stress above the current's.
  const auto both = bedshear_calc(5.0f, 1.0f, 0.0f, 1.0f, 0.5f, 8.0f, 0.0f, 0.01f, 0.01f);
  EXPECT_GT(both[2], both[0]);
  EXPECT_GE(both[4], both[3]);
}

TEST_F(Weights, TriangleWeightsAreBarycentric) {
  const std::array<double, 3> xv{0, 1, 0}, yv{0, 0, 1};
  std::array<float, 3> w;
  bilinear_interp_weights_tri(w, 0, 1, xv, yv);
  EXPECT_EQ(w, (std::array<float, 3>{0, 0, 1}));
  bilinear_interp_weights_tri(w, 1.0 / 3, 1.0 / 3, xv, yv);
  for (const float v : w) EXPECT_FLOAT_EQ(v, 1.0f / 3);
  bilinear_interp_weights_tri(w, 0.5, 0, xv, yv);
  EXPECT_EQ(w, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
  // A general triangle far from the origin reproduces the point.
  const std::array<double, 3> gx{500010.0, 500030.0, 500012.0}, gy{7000001.0, 7000005.0, 7000020.0};
  bilinear_interp_weights_tri(w, 500018.0, 7000008.0, gx, gy);
  EXPECT_NEAR(w[0] * gx[0] + w[1] * gx[1] + w[2] * gx[2], 500018.0, 0.1);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(Weights, TriangleWeightsClipRoundingButRejectPointsOutside) {
  const std::array<double, 3> xv{0, 1, 0}, yv{0, 0, 1};
  std::array<float, 3> w;
  bilinear_interp_weights_tri(w, 0.5, -1e-9, xv, yv);  // on the edge to rounding
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(w[2], 0.0f);
  bilinear_interp_weights_tri(w, 0.5, -1e-3, xv, yv);
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack(),
            "bilinear_interp_weights_tri:error calculating bilinear interpolation weights");
  EXPECT_FLOAT_EQ(w[2], -1e-3f);  // left as computed
}

TEST_F(Weights, ADegenerateTriangleIsAnError) {
  std::array<float, 3> w;
  bilinear_interp_weights_tri(w, 0.5, 0.5, {0, 1, 2}, {0, 1, 2});
  EXPECT_TRUE(fverror_mod::errstat);
}

TEST_F(Weights, QuadWeightsInvertTheBilinearMap) {
  std::array<float, 4> w;
  // Parallelogram, vertices round the outline: centre in one step, 0.25 each.
  const std::array<double, 4> px{0, 2, 3, 1}, py{0, 0, 1, 1};
  bilinear_interp_weights_quad(w, 1.5, 0.5, px, py);
  for (const float v : w) EXPECT_FLOAT_EQ(v, 0.25f);
  bilinear_interp_weights_quad(w, 3, 1, px, py);
  EXPECT_EQ(w, (std::array<float, 4>{0, 0, 1, 0}));
  // A general quadrilateral: the weights reproduce the point.
  const std::array<double, 4> qx{0, 4, 5, -1}, qy{0, 1, 4, 3};
  bilinear_interp_weights_quad(w, 2.0, 2.0, qx, qy);
  double x = 0, y = 0, sum = 0;
  for (int k = 0; k < 4; ++k) {
    x += w[k] * qx[k];
    y += w[k] * qy[k];
    sum += w[k];
  }
  EXPECT_NEAR(x, 2.0, 1e-5);
  EXPECT_NEAR(y, 2.0, 1e-5);
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_EQ(fverror_mod::nwarn, 0);
}

TEST_F(Weights, QuadWeightsOfAPointOutsideWarnOnceAndStayInRange) {
  std::array<float, 4> w;
  const std::array<double, 4> sx{0, 1, 1, 0}, sy{0, 0, 1, 1};
  bilinear_interp_weights_quad(w, 2.0, 0.5, sx, sy);
  EXPECT_EQ(fverror_mod::nwarn, 1);
  EXPECT_FALSE(fverror_mod::errstat);
  // The local coordinate towards x is clipped at 1: the point is taken on the right edge.
  EXPECT_NEAR(w[0], 0.0f, 1e-6f);
  EXPECT_NEAR(w[1], 0.5f, 1e-6f);
  EXPECT_NEAR(w[2], 0.5f, 1e-6f);
  EXPECT_NEAR(w[3], 0.0f, 1e-6f);
  // A cell collapsed to a point has no Newton step: a warning and weights that sum to 1.
  bilinear_interp_weights_quad(w, 0.0, 0.0, {1, 1, 1, 1}, {2, 2, 2, 2});
  EXPECT_EQ(fverror_mod::nwarn, 2);
  EXPECT_FLOAT_EQ(w[0] + w[1] + w[2] + w[3], 1.0f);
}
