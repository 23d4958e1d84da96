// Growth-limitation helpers: light models at night and in closed forms, nutrient factors at
// their bounds, ammonium preference, nitrogen fixation against demand, salinity tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libbgm-water/bgm_bio_utils.hpp"
#include "libbgm-water/bgm_zoop_utils.hpp"

namespace {

using namespace bgm_bio_utils;

TEST(LightLimitation, IsZeroAtNightAndFollowsItsClosedForms) {
  // With the sixth argument at 0 each of the models 0 to 8 must return exactly 0, whatever the
  // other light value is.
  for (int m = 0; m <= 8; ++m) EXPECT_EQ(photosynthesis_irradiance(m, 50, 100, 200, 0.5, 0.0, 2.0), 0.0) << m;
  // Model 8 gives no growth even in daylight.
  EXPECT_EQ(photosynthesis_irradiance(8, 50, 100, 200, 0.5, 300.0, 2.0), 0.0);
  // Light at mid-layer: extinction 0.5 over half the thickness of 2 gives exp(-0.5), so 200 falls
  // to about 121.3. Models 1 and 4 are evaluated at this single depth.
  const double ic = 200.0 * std::exp(-0.5);
  EXPECT_DOUBLE_EQ(photosynthesis_irradiance(1, 50, 100, 200, 0.5, 300.0, 2.0), (ic / 50) / (1 + ic / 50));
  EXPECT_DOUBLE_EQ(photosynthesis_irradiance(4, 50, 100, 200, 0.5, 300.0, 2.0), std::tanh(ic / 50));
  // Model 0 is the layer average of model 3: compare with a fine midpoint sum of 1 - exp(-I/Ik).
  double avg = 0.0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) avg += 1.0 - std::exp(-200.0 * std::exp(-0.5 * 2.0 * (i + 0.5) / n) / 50.0);
  // The midpoint sum with 20000 steps is far more accurate than 2e-4, so the tolerance is there
  // for the function's own evaluation of the average.
  EXPECT_NEAR(photosynthesis_irradiance(0, 50, 100, 200, 0.5, 300.0, 2.0), avg / n, 2e-4);
}

TEST(NutrientLimitation, ClampsToTheUnitRangeAndPrefersAmmonium) {
  std::vector<phyto_data_t> g(1);
  g[0].k_n = 2.0;
  // The factor is (N - n_o) / (N - n_o + k_n), clamped to 0..1. With n_o = 1 and k_n = 2, N = -5
  // gives -6 / -4 = 1.5, cut to 1; N = 0.5 gives a negative ratio, cut to 0; N = 3 gives 2 / 4.
  g[0].n_o = 1.0;
  g[0].simdinuptake = 1;
  g[0].k_p = 0.5;
  g[0].p_0 = 0.1;
  EXPECT_EQ(phyto_fn(g, 1, std::nullopt, -5.0), 1.0);  // below -k_n: ratio above 1
  EXPECT_EQ(phyto_fn(g, 1, std::nullopt, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(phyto_fn(g, 1, std::nullopt, 3.0), 2.0 / 4.0);
  EXPECT_EQ(phyto_fp(g, 1, std::nullopt, 0.05), 0.0);
  EXPECT_DOUBLE_EQ(phyto_fp(g, 1, std::nullopt, 0.6), 0.5 / 1.0);
  EXPECT_DOUBLE_EQ(phyto_pn(g, 1, 3.0, 0.0), 1.0);
  EXPECT_EQ(phyto_pn(g, 1, 0.0, 3.0), 0.0);
  // The smallest of the four is -0.1, but the result is floored at 0 so that a limitation cannot
  // turn growth negative.
  EXPECT_EQ(findmin(0.3, -0.1, 2, 1), 0.0);
}

TEST(InternalNitrogen, FixationLargerThanTheDemandCoversItAll) {
  std::vector<phyto_data_t> g(1);
  g[0].x_ncon = 0.15;
  g[0].simnfixation = 1;
  g[0].r_nfix = 1.0;
  g[0].k_fdom = 0.25;
  double a_nfix = 1.0, pnf = 0, exc = 0, mort = 0;
  // The entries start at 9 so that a slot the function fails to write is noticed.
  std::vector<double> up(4, 9.0);
  phyto_internal_nitrogen(g, 1, false, 10.0, 0.0, 0.01, 1.0, 1.0, 1.0, a_nfix, 0.02, 0.0, pnf, up, exc, mort);
  EXPECT_EQ(up[0], 0.0);
  // The demand is 0.01 * 10 * 0.15 = 0.015, well below the offered fixation of 1.0. The in-out
  // argument is cut to the demand, and the uptake in slot 0 drops to 0.
  EXPECT_DOUBLE_EQ(a_nfix, 0.01 * 10.0 * 0.15);
  EXPECT_DOUBLE_EQ(up[3], -a_nfix);
  // The biomass holds 10 * 0.15 = 1.5 of nitrogen and loses 0.02 of it, 0.03 in all; k_fdom = 0.25
  // sends 0.0075 to excretion and leaves 0.0225 to mortality.
  EXPECT_DOUBLE_EQ(exc, 0.25 * 0.02 * 1.5);
  EXPECT_DOUBLE_EQ(mort, 0.75 * 0.02 * 1.5);
}

TEST(SalinityTolerance, FormsAndTheGrazerRange) {
  std::vector<phyto_data_t> g(1);
  g[0].saltol = 4;
  g[0].s_bep = 0.1;
  g[0].s_maxsp = 40.0;
  g[0].s_opt = 20.0;
  EXPECT_DOUBLE_EQ(phyto_salinity(g, 1, 20.0), 1.0);
  EXPECT_DOUBLE_EQ(phyto_salinity(g, 1, 41.0), 2.0);
  // The same form with a negative saltol limits growth instead of raising the loss: above s_maxsp
  // it gives 0 where the positive sign gave 2.
  g[0].saltol = -4;
  EXPECT_DOUBLE_EQ(phyto_salinity(g, 1, 41.0), 0.0);
  g[0].saltol = -1;
  g[0].s_bep = 0.5;
  EXPECT_DOUBLE_EQ(phyto_salinity(g, 1, 40.0), 0.5);
  std::vector<bgm_zoop_utils::zoop_data_t> z(1);
  z[0].smin_zoo = 5.0;
  z[0].smax_zoo = 30.0;
  z[0].sint_zoo = 0.2;
  // Both ends of the grazer's range count as inside it, so the factor is exactly 1 there. It falls
  // to sint_zoo at salinity 0 and again at 60, twice the upper end.
  EXPECT_EQ(bgm_zoop_utils::fsalinity_limitation(z, 1, 5.0), 1.0);
  EXPECT_EQ(bgm_zoop_utils::fsalinity_limitation(z, 1, 30.0), 1.0);
  EXPECT_DOUBLE_EQ(bgm_zoop_utils::fsalinity_limitation(z, 1, 0.0), 0.2);
  EXPECT_DOUBLE_EQ(bgm_zoop_utils::fsalinity_limitation(z, 1, 60.0), 0.2);
}

}  // namespace
