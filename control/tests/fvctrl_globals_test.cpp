// The global run parameters taken from the run configuration, the thread-count services and
// the teardown of the record.
#include <cmath>

#include "control/tests/ctrl_fixture.hpp"

namespace {

using ctrltest::CtrlFile;
using ctrltest::times;

// One run set-up and the positions expected for it. Positions count from 1 and the first three are
// taken in each run, so the first scalar lands on 4. A position of 0 means the variable is absent,
// and nu is the total count.
struct layout_case {
  bool sal, temp, sed;
  int32_t nsed, ntrace, nwq;
  int32_t jsal, jtemp, jsed1, jtra1, jwq1, nu;
};

// The order is salinity, temperature, sediment, tracers, water quality. In the first case salinity
// takes 4 and temperature 5, two tracers take 6 and 7, and five water-quality variables take 8 to
// 12, so nu is 12. The last case has exactly 100 scalars, the most that pass without an error.
TEST(Fvinitparams, TheConservedVariablesAreLaidOutInTheirOrder) {
  const layout_case cases[] = {
      {true, true, false, 0, 2, 5, 4, 5, 0, 6, 8, 12},
      {false, true, false, 0, 0, 0, 0, 4, 0, 0, 0, 4},
      {false, false, true, 3, 0, 0, 0, 0, 4, 0, 0, 6},
      {false, false, false, 0, 0, 0, 0, 0, 0, 0, 0, 3},
      {false, false, false, 0, 100, 0, 0, 0, 0, 4, 0, 103},
  };
  for (const layout_case& k : cases) {
    // The error state and nwq are globals that outlive a case, so they are cleared before the next
    // one.
    fverror_mod::reset_for_tests();
    fvglobal_mod::nwq = 0;
    fvctrl_type::fvctrl c;
    // Each switch is a pair, and the first entry alone is enough to give the variable its place.
    c.incl_sal[0] = k.sal;
    c.incl_temp[0] = k.temp;
    c.incl_sed[0] = k.sed;
    c.nsed = k.nsed;
    c.ntrace = k.ntrace;
    c.nwq = k.nwq;
    fvglobal_mod::fvinitparams(c);
    EXPECT_FALSE(fverror_mod::errstat.load());
    EXPECT_EQ(fvglobal_mod::jsal, k.jsal);
    EXPECT_EQ(fvglobal_mod::jtemp, k.jtemp);
    EXPECT_EQ(fvglobal_mod::jsed1, k.jsed1);
    EXPECT_EQ(fvglobal_mod::jtra1, k.jtra1);
    EXPECT_EQ(fvglobal_mod::jwq1, k.jwq1);
    EXPECT_EQ(fvglobal_mod::nu, k.nu);
  }
}

// One scalar more than the limit: 3 + 101 gives 104 variables. The error is raised but the layout
// is not cut back. The last reset keeps the raised error from reaching later tests, which share
// the state.
TEST(Fvinitparams, MoreThanAHundredScalarsRaiseTheLimitError) {
  fverror_mod::reset_for_tests();
  fvctrl_type::fvctrl c;
  c.ntrace = 101;
  fvglobal_mod::fvinitparams(c);
  EXPECT_TRUE(fverror_mod::errstat.load());
  EXPECT_EQ(fverror_mod::errstr(), "More than the maximum number of scalar constituents (100) have been requested.");
  EXPECT_EQ(fvglobal_mod::nu, 104);  // the layout stays as computed
  fverror_mod::reset_for_tests();
}

TEST(Fvinitglobal, TheRecordIsCopiedAndTheFixedValuesSet) {
  fvctrl_type::fvctrl c;
  c.g = 9.7f;
  c.lat = -30.0f;
  c.rho0 = 1025.0f;
  c.mslpa = 101000.0f;
  c.wave_par.stokes_factor[3] = 0.25f;
  c.culvert_par[4] = 2.0f;
  c.gisf = 2;
  c.t = 5400.0;
  // A step count left from earlier work must be set back to 0, so a nonzero one is planted first.
  fvglobal_mod::nstep = 9;
  fvglobal_mod::fvinitglobal(c);
  EXPECT_EQ(fvglobal_mod::g, 9.7f);
  EXPECT_EQ(fvglobal_mod::rho0_dbl, 1025.0f);
  EXPECT_EQ(fvglobal_mod::mslpa, 101000.0f);
  EXPECT_EQ(fvglobal_mod::wave_par.stokes_factor[3], 0.25f);
  EXPECT_EQ(fvglobal_mod::culvert_par[4], 2.0f);
  EXPECT_EQ(fvglobal_mod::gisf, 2);
  EXPECT_EQ(fvglobal_mod::t, 5400.0);
  EXPECT_EQ(fvglobal_mod::nstep, 0);
  EXPECT_EQ(fvglobal_mod::theta_s, 0.5f);
  EXPECT_EQ(fvglobal_mod::salmax, 1000.0f);
  EXPECT_EQ(fvglobal_mod::tempmax, 100.0f);
  EXPECT_EQ(fvglobal_mod::sedmax, 100000.0f);
  // Twice the Earth's rotation rate times the sine of the latitude, in single precision.
  EXPECT_NEAR(fvglobal_mod::fcor, -7.272e-5f, 1e-8f);
  // At latitude -30 the sine is -0.5, which gives about -7.272e-5. This second check is exact, so
  // the constants and the order of operations must match the single-precision code bit for bit.
  EXPECT_EQ(fvglobal_mod::fcor, 1.4544411e-4f * std::sin(-30.0f / 180.0f * 3.1415927f));
  c.lat = 0.0f;
  fvglobal_mod::fvinitglobal(c);
  EXPECT_EQ(fvglobal_mod::fcor, 0.0f);
}

TEST(FvctrlThreads, TheThreadCountOfLaterRegionsCanBeSet) {
  // The setting outlives the test, so the count found here is put back at the end.
  const int32_t n = fvctrl_mod::fvctrl_omp_get_num_threads();
  EXPECT_GE(n, 1);
  fvctrl_mod::fvctrl_omp_set_num_threads(1);
  EXPECT_EQ(fvctrl_mod::fvctrl_omp_get_num_threads(), 1);
  fvctrl_mod::fvctrl_omp_set_num_threads(2);
  EXPECT_EQ(fvctrl_mod::fvctrl_omp_get_num_threads(), 2);
  fvctrl_mod::fvctrl_omp_set_num_threads(n);
}

TEST_F(CtrlFile, TeardownFreesTheListsOfABuiltRecordOnly) {
  // A record that was filled by hand and never read must be left alone, without raising an error.
  fvctrl_type::fvctrl never_built;
  never_built.gis_mat_files.allocate(2);
  fvctrl_mod::fvctrl_destruct(never_built);
  EXPECT_TRUE(never_built.gis_mat_files.allocated());  // untouched: the record was never built
  EXPECT_FALSE(fverror_mod::errstat.load());

  // Tracers are requested because their lists stay unallocated without them, and the check on
  // trace.ws below would then prove nothing.
  ASSERT_TRUE(read(times + "NTracer == 2\n")) << log;
  ASSERT_TRUE(c.boundary.allocated());
  fvctrl_mod::fvctrl_destruct(c);
  EXPECT_FALSE(c.boundary.allocated());
  EXPECT_FALSE(c.output.allocated());
  EXPECT_FALSE(c.initcond.allocated());
  EXPECT_FALSE(c.trace.ws.allocated());
  EXPECT_FALSE(c.grid_specs.allocated());
  EXPECT_FALSE(c.gis_zone_files.allocated());
  EXPECT_TRUE(c.gis_mat_files.allocated());  // the material inputs are not part of the teardown
  EXPECT_FALSE(fverror_mod::errstat.load());
}

}  // namespace
