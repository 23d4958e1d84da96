// Macrophytes on one bed column: light-limited growth and respiration against the hand
// formula, the salinity window, the riparian terms of the two growth forms, drag and the zone
// gate.
#include <cmath>

#include "bed_column.hpp"
#include "libbgm-benthic/bgm_macrophyte.hpp"

namespace {

// Entry 2 is a growth-form-1 seagrass (the table's growthform is overridden), entry 7 a
// growth-form-2 plant; rates per day.
const char* const table =
    "&macrophyte_data\n"
    " md(2)%m_name = 'seagrass', md(2)%growthform = 2, md(2)%m0 = 50.0, md(2)%r_growth = 0.2,\n"
    " md(2)%lightmodel = 1, md(2)%i_k = 50.0, md(2)%r_resp = 0.02, md(2)%theta_resp = 1.06,\n"
    " md(2)%k_cd = 0.01, md(2)%f_bg = 0.4, md(2)%k_omega = 0.002,\n"
    " md(7)%m_name = 'reed', md(7)%m0 = 80.0, md(7)%r_growth = 0.1, md(7)%lightmodel = 3, md(7)%i_k = 100.0,\n"
    " md(7)%r_resp = 0.01, md(7)%theta_resp = 1.04, md(7)%f_bg = 0.5, md(7)%k_cd = 0.02\n"
    "/\n";

class Macrophytes : public bed_test::BedColumn {
 protected:
  // Writes the namelist table, defines the two plants from it and then sets the column's state.
  // The bed zone is 4, which the default keys list as active, so a test that passes other keys
  // decides whether the plants exist there.
  bgm_macrophyte::bgm_macrophyte_data_t* model(const std::string& keys = "n_zones = 1, active_zones = 4") {
    write("mac.nml", table);
    auto* m = dynamic_cast<bgm_macrophyte::bgm_macrophyte_data_t*>(define(
        "bgm_macrophyte",
        "&bgm_macrophyte\n num_mphy = 2, the_mphy = 2, 7, dbase = '" + folder() + "mac.nml', " + keys + "\n/\n"));
    EXPECT_NE(m, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so a failed cast comes back as
    // null and each test has to check it before use.
    if (!m) return nullptr;
    sheet_of("sed_zone") = 4.0;
    // The biomasses differ from the table's m0 of 50 and 80, so the expected fluxes scale with 100
    // and 60.
    sheet_of("MAC_seagrass") = 100.0;
    sheet_of("MAC_reed") = 60.0;
    // Water at 25 and air at 30 degrees give the respiration factors exponents of 5 and 10, which
    // tells the two temperatures apart.
    value("temperature") = 25.0;
    value("salinity") = 100.0;
    value("par") = 100.0;
    value("extc_coef") = 0.5;
    value("layer_ht") = 2.0;
    sheet_of("par_sf") = 400.0;
    sheet_of("air_temp") = 30.0;
    return m;
  }
};

TEST_F(Macrophytes, GrowthFollowsTheLightLimitationAtMidLayerAndTheTemperatureOfRespiration) {
  auto* m = model();
  ASSERT_NE(m, nullptr);
  // mphydata follows the order of the_mphy: index 0 is table entry 2, index 1 is entry 7.
  EXPECT_EQ(m->mphydata[0].growthform, 1);
  EXPECT_EQ(m->mphydata[1].growthform, 2);
  m->calculate_benthic(column, 1);
  // Light at mid-layer 100 e^(-0.5 x 2 / 2); model 1: y / (1 + y), y = I / I_K; model 3:
  // 1 - e^(-I / I_K).
  const double ic = 100.0 * std::exp(-0.5);
  // With ic = 60.65, fi1 = 1.213 / 2.213 = 0.548 and fi2 = 1 - e^(-0.6065) = 0.455.
  const double fi1 = (ic / 50.0) / (1.0 + ic / 50.0), fi2 = 1.0 - std::exp(-ic / 100.0);
  const double pp1 = fi1 * 0.2 / 86400.0, r1 = 0.02 / 86400.0 * std::pow(1.06, 5.0);
  const double pp2 = fi2 * 0.1 / 86400.0, r2 = 0.01 / 86400.0 * std::pow(1.04, 5.0);
  EXPECT_NEAR(flux_ben("MAC_seagrass"), (pp1 - r1) * 100.0, 1e-15);
  EXPECT_NEAR(flux_ben("MAC_reed"), (pp2 - r2) * 60.0, 1e-15);
  // The sum of the specific rates per day, not weighted by biomass: 0.548 x 0.2 + 0.455 x 0.1 =
  // 0.155. MAC_p_r below stays per second.
  EXPECT_NEAR(sheet_of("MAC_gpp"), (pp1 + pp2) * 86400.0, 1e-12);
  EXPECT_NEAR(sheet_of("MAC_p_r"), pp1 + pp2 - r1 - r2, 1e-18);
  EXPECT_EQ(sheet_of("MAC_mac"), 160.0);
  EXPECT_NEAR(sheet_of("MAC_mac_ag"), 60.0 + 30.0, 1e-12);
  EXPECT_NEAR(sheet_of("MAC_mac_bg"), 40.0 + 30.0, 1e-12);
  // The reed has no leaf-area coefficient: it adds 1 - e^0 = 0.
  EXPECT_NEAR(sheet_of("MAC_lai"), 1.0 - std::exp(-100.0 * 0.002 * 0.6), 1e-12);
  // The layer's own light, not the mid-layer 60.65 that drives growth.
  EXPECT_EQ(sheet_of("MAC_par"), 100.0);
}

TEST_F(Macrophytes, GrowthStopsOutsideTheSalinityWindowAndWithoutSurfaceLight) {
  auto* m = model();
  ASSERT_NE(m, nullptr);
  const double r1 = 0.02 / 86400.0 * std::pow(1.06, 5.0);
  struct row {
    double sal, i0;
    bool grows;
  };
  for (const row& r : {row{10.0, 400.0, false}, row{230.0, 400.0, false}, row{72.0, 400.0, true},
                       row{123.0, 400.0, true}, row{100.0, 0.0, false}}) {
    clear_fluxes();
    value("salinity") = r.sal;
    // The layer's par stays at 100 in every row, so the last row shows that zero surface light
    // alone stops growth.
    sheet_of("par_sf") = r.i0;
    m->calculate_benthic(column, 1);
    if (r.grows) {
      EXPECT_GT(flux_ben("MAC_seagrass"), 0.0) << "S " << r.sal;
    } else {
      // Respiration goes on when growth stops, so the flux is negative rather than zero.
      EXPECT_NEAR(flux_ben("MAC_seagrass"), -r1 * 100.0, 1e-18) << "S " << r.sal << " I0 " << r.i0;
    }
  }
}

TEST_F(Macrophytes, ExposedPlantsDieBackOrGrowInAirByGrowthForm) {
  auto* m = model();
  ASSERT_NE(m, nullptr);
  // The last argument is 0 for an exposed bed and 1 for a wet one.
  m->calculate_riparian(column, 1, 0.0);
  // Growth form 1 loses half its biomass per day when exposed.
  EXPECT_NEAR(flux_ben("MAC_seagrass"), -100.0 * 0.5 / 86400.0, 1e-18);
  // In air: light 0.45 I0 unattenuated, a tenth of the rate, respiration at the air temperature.
  const double fi = 1.0 - std::exp(-0.45 * 400.0 / 100.0);
  const double pp = 0.1 / 86400.0 * fi * 0.1, r = 0.01 / 86400.0 * std::pow(1.04, 10.0);
  EXPECT_NEAR(flux_ben("MAC_reed"), (pp - r) * 60.0, 1e-15);
  EXPECT_EQ(sheet_of("MAC_par"), 400.0);
  // Stays 0 although the reed grows in air.
  EXPECT_EQ(sheet_of("MAC_gpp"), 0.0);
  EXPECT_EQ(sheet_of("MAC_mac"), 160.0);

  // Wet: growth form 1 is left alone, growth form 2 uses the water's light at the full rate.
  clear_fluxes();
  // A marker value: finding it unchanged afterwards proves that the wet call does not write
  // MAC_par.
  sheet_of("MAC_par") = -1.0;
  m->calculate_riparian(column, 1, 1.0);
  EXPECT_EQ(flux_ben("MAC_seagrass"), 0.0);
  const double ic = 100.0 * std::exp(-0.5);
  // r is reused from the exposed case, so respiration still follows the air temperature here, with
  // exponent 10 and not 5.
  EXPECT_NEAR(flux_ben("MAC_reed"), (0.1 / 86400.0 * (1.0 - std::exp(-ic / 100.0)) - r) * 60.0, 1e-15);
  EXPECT_EQ(sheet_of("MAC_par"), -1.0);
  // Only the reed's 60 is counted when wet, against 160 when exposed.
  EXPECT_EQ(sheet_of("MAC_mac"), 60.0);
}

TEST_F(Macrophytes, AboveGroundBiomassAddsDragPerLayerThickness) {
  auto* m = model();
  ASSERT_NE(m, nullptr);
  // Starts above zero to show that the plants' drag is added to the caller's value and does not
  // replace it.
  double drag = 0.1;
  m->bio_drag(column, 1, drag);
  // 0.01 x 60 / 2 for the seagrass, 0.02 x 30 / 2 for the reed.
  EXPECT_NEAR(drag, 0.1 + 0.3 + 0.3, 1e-15);
}

TEST_F(Macrophytes, OnlyListedZonesHavePlants) {
  // No zones at all, then a list that leaves out the column's zone 4.
  for (const char* keys : {"n_zones = 0", "n_zones = 2, active_zones = 1, 2"}) {
    auto* m = model(keys);
    ASSERT_NE(m, nullptr);
    double drag = 0.0;
    m->calculate_benthic(column, 1);
    m->calculate_riparian(column, 1, 0.0);
    m->bio_drag(column, 1, drag);
    EXPECT_EQ(drag, 0.0) << keys;
    EXPECT_EQ(flux_ben("MAC_seagrass"), 0.0) << keys;
    EXPECT_EQ(sheet_of("MAC_mac"), 0.0) << keys;
    // The next pass defines the same model again, so the shared registrations are cleared first.
    bgm_common::reset_for_tests();
  }
}

TEST_F(Macrophytes, ACsvTableGivesGrowthFormTwoFromItsSeventhGroupColumnOn) {
  // Entry numbers count the param column, so 2 picks g2, the first group, and 8 picks g8, the
  // seventh.
  write("mac.csv", "param,g2,g3,g4,g5,g6,g7,g8\nm0,50,0,0,0,0,0,70\nR_growth,0.864,0,0,0,0,0,1.728\n"
                   "lightModel,1,0,0,0,0,0,3\n");
  auto* m = dynamic_cast<bgm_macrophyte::bgm_macrophyte_data_t*>(define(
      "bgm_macrophyte", "&bgm_macrophyte\n num_mphy = 2, the_mphy = 2, 8, dbase = '" + folder() + "mac.csv'\n/\n"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mphydata[0].m_name, "g2");
  EXPECT_EQ(m->mphydata[0].growthform, 1);
  EXPECT_EQ(m->mphydata[1].m_name, "g8");
  EXPECT_EQ(m->mphydata[1].growthform, 2);
  EXPECT_EQ(m->mphydata[1].lightmodel, 3);
  EXPECT_DOUBLE_EQ(m->mphydata[1].r_growth, 1.728 / 86400.0);
  bgm_core::bgm_variable_t* v = nullptr;
  ASSERT_TRUE(bgm_core::bgm_get_var(m->id_mphy[1], v));
  // The table's m0 becomes the variable's initial value.
  EXPECT_EQ(v->initial, 70.0);
  EXPECT_EQ(v->minimum, 0.0);
}

}  // namespace
