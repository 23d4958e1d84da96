// Material zones: numbering by first appearance, unweighted means and area-weighted
// concentrations over a zone's active columns, and the benthic state handed back.
#include <gtest/gtest.h>

#include "libbgm-water/bgm_common.hpp"
#include "libwqm-fv/fv_wq.hpp"
#include "libwqm-fv/fv_zones.hpp"

namespace {

class Zones : public ::testing::Test {
 protected:
  void SetUp() override { fv_wq::reset_for_tests(); }
  void TearDown() override { fv_wq::reset_for_tests(); }
};

TEST_F(Zones, AreNumberedByTheFirstColumnOfEachMaterial) {
  fv::farray<int32_t, 2> mat(1, 4);
  const int32_t ids[] = {5, 3, 5, 7};
  for (int c = 1; c <= 4; ++c) mat(1, c) = ids[c - 1];
  fv_zones::init_zones(4, mat, 0, 0, 0);
  EXPECT_EQ(fv_zones::nzones, 3);
  EXPECT_EQ(fv_zones::zm(1), 1);
  EXPECT_EQ(fv_zones::zm(2), 2);
  EXPECT_EQ(fv_zones::zm(3), 1);
  EXPECT_EQ(fv_zones::zm(4), 3);
  EXPECT_EQ(fv_zones::zone_mat(3), 7.0);
}

TEST_F(Zones, AverageTheirActiveColumnsAndHandTheirBenthicStateBack) {
  fv::farray<int32_t, 2> mat(1, 3);
  mat.fill(1);
  mat(1, 3) = 2;
  fv_zones::init_zones(3, mat, 3, 1, 1);
  fv::farray<fv::flogical> active(3);
  active.fill(fv::ftrue);
  fv::farray<int32_t> benth(3);
  for (int c = 1; c <= 3; ++c) benth(c) = c;
  fv::farray<double> temp(3), area(3), h(3), zero(3), light(3);
  temp(1) = 10.0, temp(2) = 20.0, temp(3) = 5.0;
  area(1) = 1.0, area(2) = 3.0, area(3) = 2.0;
  h.fill(2.0);
  light.fill(43.0);
  static fv::farray<double>* light_list = &light;
  const fv_zones::zone_inputs in{&active, &benth, &temp, &zero, &h,    &area, &zero, &zero, &zero, &zero, &zero,
                                 &zero,   &zero,  &zero, &zero, &zero, &zero, [](int64_t j) { return (*light_list)(j); }};
  fv_zones::calc_zone_areas(3, in, 0.7);
  EXPECT_DOUBLE_EQ(fv_zones::zone_temp(1), 15.0);  // unweighted
  EXPECT_DOUBLE_EQ(fv_zones::zone_area(1), 4.0);
  EXPECT_DOUBLE_EQ(fv_zones::zone_height(1), 4.0);  // a sum
  EXPECT_DOUBLE_EQ(fv_zones::zone_nir(1), 52.0);
  EXPECT_NEAR(fv_zones::zone_uvb(2), 0.2, 1e-14);
  EXPECT_EQ(fv_zones::zone_taub, 0.7);
  fv::farray<double, 2> cc(2, 3);
  cc(1, 1) = 10.0, cc(1, 2) = 20.0, cc(1, 3) = 1.0;
  cc(2, 1) = 4.0, cc(2, 2) = 8.0, cc(2, 3) = 6.0;
  fv_zones::copy_to_zone(3, cc, area, active, benth);
  EXPECT_DOUBLE_EQ(fv_zones::zone_cc(1, 1), 17.5);  // area-weighted
  // With no model the benthic state stays as the columns gave it at the first step, and an
  // inactive column keeps its own.
  fv_zones::compute_zone_benthic_fluxes(0, 60.0);
  active(2) = fv::ffalse;
  fv_zones::copy_from_zone(3, cc, active, benth);
  EXPECT_DOUBLE_EQ(cc(2, 1), (4.0 * 1.0 + 8.0 * 3.0) / 4.0);
  EXPECT_EQ(cc(2, 2), 8.0);
  EXPECT_EQ(cc(2, 3), 6.0);
}

}  // namespace

#include "column_host.hpp"

namespace {

using column_test::DriverRun;

TEST_F(DriverRun, WithZoneAveragingEveryActiveColumnOfAZoneEndsWithTheZonesBedState) {
  write_nml("&bgm_bio\n do_zone_averaging = .true.\n/\n&bgm_models\n models = 'bgm_dummy'\n/\n"
            "&bgm_dummy\n dm_svars = 'bed', dm_smin = 0.0, dm_smax = 10.0, dm_sinit = 3.0\n/\n",
            false);
  ASSERT_EQ(init(), 0) << errmsg;
  ASSERT_EQ(bind({1, 2, 1}, 60.0), 0) << errmsg;
  host.mat(1, 3) = 2;
  fv_wq::fvwq_set_env_models(60.0, host.links());  // the zones follow the materials
  ASSERT_TRUE(fv_zones::zones_built());
  EXPECT_EQ(fv_zones::nzones, 2);
  step();
  const int32_t bed = nwq + 1;
  // The test model sets the zone's bed state to its wave value (layer 1 of the zone column).
  EXPECT_EQ(host.cc(bed, 1), host.cc(bed, 3));  // columns 1 and 2: zone 1, bottom cells 1 and 3
  EXPECT_NE(host.cc(bed, 1), 3.0);
  EXPECT_NE(host.cc(bed, 4), 3.0);  // column 3: zone 2
}

}  // namespace
