// The environmental utilities against values worked by hand from their formulas and against
// published function values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace {

using namespace bgm_util;

// The error is taken relative to the expected value, so one tolerance serves results from 1e-6 to
// 1e4. The expected value must not be 0, so zero results are compared with EXPECT_EQ instead. A
// NaN result fails too, since no comparison with NaN holds.
void expect_rel(double computed, double expected, double tol, const char* what) {
  const double err = std::fabs(computed - expected) / std::fabs(expected);
  EXPECT_LE(err, tol) << what << ": computed " << computed << ", expected " << expected << ", relative error " << err;
}

TEST(GasTransfer, FollowsTheSchmidtNumberAndWindFormulas) {
  // Fresh water at 20 degC: Sc = 599.3892; U = 5 m/s at 10 m: 0.31 U^2 (Sc/660)^-0.5 cm/h.
  expect_rel(bgm_gas_piston_velocity(10.0, 5.0, 20.0, 0.0), 2.2590025065345943e-05, 1e-13, "model 1, U >= 3");
  // Sea water at 15 degC, U = 2 m/s: exponent 0.66 below 3 m/s.
  expect_rel(bgm_gas_piston_velocity(10.0, 2.0, 15.0, 35.0), 2.8942365367235107e-06, 1e-13, "model 1, U < 3");
  piston_args nine;
  nine.piston_model = 9;
  expect_rel(bgm_gas_piston_velocity(10.0, 5.0, 15.0, 35.0, nine), 1.0678186492845406e-05, 1e-13, "model 9");
  // A wind measured at 2 m is raised to 10 m by the logarithmic profile: 5 m/s becomes 5.8235 m/s.
  expect_rel(bgm_gas_piston_velocity(2.0, 5.0, 20.0, 0.0),
             bgm_gas_piston_velocity(10.0, 5.823455930923982, 20.0, 0.0), 1e-13, "wind height");
  // Lake-area formula ignores the others; unknown models give 0; Schmidt model 7 uses 590.
  piston_args lake;
  lake.la = 1.0e6;
  // Model 0 by itself gives 0, as the loop below checks, so a non-zero result here shows that the
  // area decides. The 6.0 is log10 of the area 1e6: 3.82 * 4 + 2.51 = 17.79 cm/h.
  lake.piston_model = 0;
  expect_rel(bgm_gas_piston_velocity(10.0, 4.0, 20.0, 0.0, lake), ((1.48 + 0.39 * 6.0) * 4.0 + 2.51) / 360000.0,
             1e-13, "lake area");
  for (int32_t m : {0, 10}) {
    piston_args off;
    off.piston_model = m;
    EXPECT_EQ(bgm_gas_piston_velocity(10.0, 5.0, 20.0, 0.0, off), 0.0);
  }
  piston_args sc590;
  sc590.schmidt_model = 7;
  sc590.piston_model = 3;
  expect_rel(bgm_gas_piston_velocity(10.0, 5.0, 20.0, 0.0, sc590), 0.26 * 25.0 * std::pow(590.0 / 600.0, -0.5) / 360000.0,
             1e-13, "Schmidt 590");
}

TEST(Solubility, OxygenAndNitrousOxideAtHandValues) {
  expect_rel(bgm_oxygen_sat(0.0, 20.0), 283.3636563124793, 1e-12, "oxygen, fresh, 20 degC");
  EXPECT_LT(bgm_oxygen_sat(35.0, 20.0), bgm_oxygen_sat(0.0, 20.0));
  // N2O: ln F at 20 degC and S = 0 by hand (Tk = 293.15704), then the vapour-pressure correction.
  const double tk = 1.00024 * 20.0 + 273.15, y = tk / 100.0;
  // The salinity terms drop out at S = 0. Here f is about 0.0280 and pw about 0.0231, so f / (1 -
  // pw) is about 0.0286, and the factor 1e6 brings it to the scale of the function's result.
  const double f = std::exp(-165.8806 + 22287.43 / tk + 92.0792 * std::log(y) - 1.48425 * y * y);
  const double pw = std::exp(24.4543 - 6745.09 / tk - 4.8489 * std::log(y));
  expect_rel(bgm_n2o_sat(0.0, 20.0), 1e6 * f / (1.0 - pw), 1e-12, "n2o");
  // About 0.0286 mol per litre and atmosphere in fresh water at 20 degC (Weiss and Price, 1980).
  expect_rel(bgm_n2o_sat(0.0, 20.0), 28600.0, 0.01, "n2o solubility");
}

TEST(Viscosity, IsPiecewiseQuadraticAndClampsItsArgument) {
  // The argument is passed by reference and clamped in place, so each case needs a variable of its
  // own; the check on cold below relies on this.
  double t = 20.0;
  expect_rel(water_viscosity(t), 0.0009869, 1e-12, "20 degC");
  double cold = -5.0;
  expect_rel(water_viscosity(cold), 0.0017789, 1e-12, "clamped to 0");
  EXPECT_EQ(cold, 0.0);
  double hot = 80.0;
  // 1.1026 - 1.128 + 0.384 = 0.3586, divided by 1000. 80 degC is evaluated as given, not clamped.
  expect_rel(water_viscosity(hot), (1.1026 - 0.0141 * 80.0 + 0.00006 * 6400.0) / 1000.0, 1e-12, "80 degC");
}

TEST(ExponentialIntegral, MatchesTabulatedValuesOnBothBranches) {
  struct row {
    double x, ei;
  };
  // Tabulated Ei (Abramowitz and Stegun, table 5.1).
  for (const row& r : {row{1.0, 1.8951178163559368}, row{-1.0, -0.21938393439552029}, row{-5.0, -0.0011482955912756132},
                       row{5.0, 40.18527535580317}, row{-2.0, -0.04890051070806113}, row{0.5, 0.4542199048631736}}) {
    expect_rel(exp_integral(r.x), r.ei, 2e-5, "Ei");
  }
  // Ei has a logarithmic singularity at 0; the function returns exactly 0 there instead of minus
  // infinity.
  EXPECT_EQ(exp_integral(0.0), 0.0);
}

TEST(IndexSort, OrdersTheIndicesByTheirKeysLeavingTheKeys) {
  const std::vector<double> keys{3.0, 1.0, 2.0};
  std::vector<int32_t> ia{1, 2, 3};
  // Indices count from 1 and both bounds are inclusive. The smallest key, 1.0, is at position 2,
  // then 2.0 at 3 and 3.0 at 1, which gives {2, 3, 1}.
  qsort(keys, ia, 1, 3);
  EXPECT_EQ(ia, (std::vector<int32_t>{2, 3, 1}));
  const std::vector<double> many{5, 1, 4, 1, 5, 9, 2, 6, 5, 3};
  std::vector<int32_t> ib{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  qsort(many, ib, 1, 10);
  // The keys 1 and 5 repeat and the order among equals is left open, so neighbouring keys are
  // compared rather than the indices themselves.
  for (size_t i = 1; i < ib.size(); ++i) EXPECT_LE(many[ib[i - 1] - 1], many[ib[i] - 1]);
  std::vector<int32_t> one{1};
  qsort(keys, one, 1, 1);
  EXPECT_EQ(one[0], 1);
}

TEST(ResponseCurves, TemperatureAndSalinityFactors) {
  // The last argument is the temperature. Method 2 applies no limitation even at 50, far above the
  // maximum of 30, whereas method 1 drops to 0 just past it.
  EXPECT_EQ(ftemp_function(2, 30.0, 20.0, 1.06, 1.0, 1.0, 1.0, 50.0), 1.0);
  EXPECT_EQ(ftemp_function(1, 30.0, 20.0, 1.06, 1.0, 1.0, 1.0, 30.5), 0.0);
  expect_rel(ftemp_function(1, 30.0, 20.0, 1.06, 1.0, 1.0, 1.0, 10.0), std::pow(1.06, -10.0), 1e-14, "below t_std");
  // A NaN temperature counts as no limitation, so it does not spread into the rates.
  EXPECT_EQ(ftemp_function(1, 30.0, 20.0, 1.06, 1.0, 1.0, 1.0, std::nan("")), 1.0);
  EXPECT_EQ(fsal_function(10.0, 2.0, 10.0, 20.0, 30.0), 1.0);
  EXPECT_EQ(fsal_function(20.0, 2.0, 10.0, 20.0, 30.0), 1.0);
  EXPECT_EQ(fsal_function(2.0, 2.0, 10.0, 20.0, 30.0), 0.0);
  EXPECT_NEAR(fsal_function(30.0, 2.0, 10.0, 20.0, 30.0), 0.0, 1e-15);
  // Salinity -1 lies between the lower limit -5 and the optimum's start at 0, yet the factor is
  // the full 1.
  EXPECT_EQ(fsal_function(-1.0, -5.0, 0.0, 20.0, 30.0), 1.0);
}

TEST(PhosphateAdsorption, SplitsTotalPhosphateByTheIsotherm) {
  double dis = 0, par = 0;
  // The product 4.0 * 0.5 = 2 gives the particulate share 2 / (1 + 2), so 10 splits into 6.67
  // particulate and 3.33 dissolved.
  po4adsorptionfraction(1, 10.0, 4.0, 0.5, 0, 0, dis, par);
  EXPECT_DOUBLE_EQ(par, 2.0 / 3.0 * 10.0);
  EXPECT_DOUBLE_EQ(dis, 10.0 / 3.0);
  // A negative total is replaced by the small positive 1e-10 before the split, so the parts add up
  // to that and not to the input.
  po4adsorptionfraction(1, -1.0, 4.0, 0.5, 0, 0, dis, par);
  EXPECT_DOUBLE_EQ(dis + par, 1e-10);
  po4adsorptionfraction(0, 7.0, 4.0, 0.5, 0, 0, dis, par);
  EXPECT_EQ(dis, 7.0);
  EXPECT_EQ(par, 0.0);
  po4adsorptionfraction(2, 5.0, 10.0, 0, 2.0, 0.3, dis, par);
  EXPECT_NEAR(dis + par, 5.0, 1e-12);
  EXPECT_GE(par, 0.0);
}

TEST(FileHelpers, ParameterFileKindsAndFreeUnits) {
  // Case and trailing blanks do not matter, but the dot does: the last two names end in csv
  // without one and are rejected with -1.
  EXPECT_EQ(param_file_type("groups.CSV  "), 1);
  EXPECT_EQ(param_file_type("bgm.nml"), 2);
  EXPECT_EQ(param_file_type("groups.txt"), -1);
  EXPECT_EQ(param_file_type("groupscsv"), -1);
  EXPECT_EQ(param_file_type("csv"), -1);
  // Expects 10, so no earlier test in the same process may leave that unit open.
  EXPECT_EQ(find_free_lun(), 10);
  std::string s;
  bgm_real2str(-3.25, s);
  EXPECT_EQ(s, "-3.2500");
  bgm_int2str(-42, s);
  EXPECT_EQ(s, "-42");
}

}  // namespace
