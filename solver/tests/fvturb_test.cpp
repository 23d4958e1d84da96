// External turbulence host with the delivered (empty) plug-in: the column goes in bed first and
// comes back to the right layer faces, shallow and one-layer columns are skipped, and a NaN
// coming back is the run's error.
#include <gtest/gtest.h>

#include <cmath>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "plugins/include/ravlenfv_external_plugin.h"
#include "solver/fvturb_mod.hpp"
#include "solver/tests/turb_column.hpp"

namespace {

class TurbHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fverror_mod::reset_for_tests();
    fvctrl_type::fvctrl ctrl;
    ctrl.incl_sal = {true, true};
    fvglobal_mod::fvinitparams(ctrl);  // NU = 4, salinity at 4
    fvglobal_mod::fvinitglobal(ctrl);
    // What a plug-in's constructor does: size the shared column for the deepest column.
    turbtest::size_column(nmax);
  }
  void TearDown() override {
    turbtest::free_column();
    fverror_mod::reset_for_tests();
  }
  static constexpr int nmax = 3;
};

TEST_F(TurbHostTest, ColumnsRoundTripThroughThePlugInAndSkipShallowOrSingleLayers) {
  // columns: 3 layers deep, 3 layers at just under the wet depth, 1 layer
  const int nc2 = 3, nu = fvglobal_mod::nu;
  fv::farray<int32_t> NL(nc2), idx3(nc2);
  NL(1) = 3, NL(2) = 3, NL(3) = 1;
  idx3(1) = 1, idx3(2) = 4, idx3(3) = 7;
  const int nc3 = 7, nf = nc2 + nc3;
  fv::farray<float, 2> U(nu, nc3);
  fv::farray<float> dZ(nc3), tke(nf), eps(nf), L(nf), spf2(nf), bvf2(nf);
  fv::farray<float> us(nc2), ub(nc2), sr(nc2), br(nc2);
  fv::farray<float, 2> Nu;
  Nu.allocate_bounds({fv::bounds{2, nu}, fv::bounds{1, nf}});
  for (int k = 1; k <= 3; ++k) U(1, k) = 3.0f;
  for (int k = 4; k <= 6; ++k) U(1, k) = std::nextafter(fvglobal_mod::hwet, 0.0f);
  U(1, 7) = 5.0f;
  for (int k = 1; k <= nc3; ++k) dZ(k) = 0.1f * k;
  for (int f = 1; f <= nf; ++f) {
    tke(f) = 1.0f + f;
    eps(f) = 2.0f + f;
    L(f) = 3.0f + f;
    for (int m = 2; m <= nu; ++m) Nu(m, f) = 10.0f * m + f;
  }
  fvturb_mod::do_extern_turb(Nu, tke, eps, L, 30.0f, U, spf2, bvf2, us, ub, sr, br, nc2, idx3, NL, dZ);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstack();
  const auto& t = ravlenfv_external_turb::turb;
  // the last column handed over was column 1: bed layer first, surface face last
  EXPECT_EQ(t.nlev, 3);
  EXPECT_DOUBLE_EQ(t.depth, 3.0);
  EXPECT_DOUBLE_EQ(t.dt, 30.0);
  EXPECT_DOUBLE_EQ(*ravlenfv_at_real64_1d(&t.dz, 1), 0.1f * 3);
  EXPECT_DOUBLE_EQ(*ravlenfv_at_real64_1d(&t.tke, 0), 1.0f + 4);  // bed face of column 1
  EXPECT_DOUBLE_EQ(*ravlenfv_at_real64_1d(&t.tke, 3), 1.0f + 1);  // surface face
  EXPECT_NEAR(t.z0s, 0.02, 1e-9);  // calm water, no cover
  // Manning n = 0: the roughness height floor 1e-6
  EXPECT_NEAR(t.z0b, 1.0e-6 / 30.0, 1e-12);
  // column 1 comes back unchanged except that the non-salinity rows take the viscosity
  for (int f = 1; f <= 4; ++f) {
    EXPECT_EQ(tke(f), 1.0f + f);
    EXPECT_EQ(Nu(2, f), 20.0f + f);
    EXPECT_EQ(Nu(3, f), 20.0f + f);
    EXPECT_EQ(Nu(4, f), 40.0f + f);  // salinity keeps its diffusivity
  }
  // the shallow column and the one-layer column are not touched
  for (int f = 5; f <= nf; ++f) EXPECT_EQ(Nu(3, f), 30.0f + f) << f;
}

TEST_F(TurbHostTest, ANaNComingBackIsTheErrorAfterAllColumns) {
  const int nc2 = 2, nu = fvglobal_mod::nu;
  fv::farray<int32_t> NL(nc2), idx3(nc2);
  NL(1) = NL(2) = 2;
  idx3(1) = 1, idx3(2) = 3;
  fv::farray<float, 2> U(nu, 4);
  fv::farray<float> dZ(4), tke(6), eps(6), L(6), spf2(6), bvf2(6), us(2), ub(2), sr(2), br(2);
  fv::farray<float, 2> Nu;
  Nu.allocate_bounds({fv::bounds{2, nu}, fv::bounds{1, 6}});
  for (int k = 1; k <= 4; ++k) U(1, k) = dZ(k) = 1.0f;
  Nu(2, 2) = NAN;  // column 1's middle face
  tke(5) = 0.0f;
  Nu(3, 5) = 7.0f;
  fvturb_mod::do_extern_turb(Nu, tke, eps, L, 1.0f, U, spf2, bvf2, us, ub, sr, br, nc2, idx3, NL, dZ);
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstack(), "do_extern_turb:NaN returned from external turbulence module");
  EXPECT_EQ(Nu(3, 5), Nu(2, 5));  // column 2 was still processed
}

}  // namespace
