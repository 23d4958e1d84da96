// Macroalgae in one water-column layer: light-limited growth against the hand formula, the
// sea-lettuce salinity window, closure of carbon, nitrogen and phosphorus over the linked pools,
// the sharing of a pool that would be emptied, and the configuration of targets and diagnostics.
#include "libbgm-benthic/bgm_macroalgae.hpp"

#include <cmath>

#include "malgae_column.hpp"

namespace {

using namespace malgae_test;

class Macroalgae : public MalgaeColumn {
 protected:
  bgm_macroalgae::bgm_macroalgae_data_t* model(const std::string& groups, const std::string& keys) {
    auto* m = dynamic_cast<bgm_macroalgae::bgm_macroalgae_data_t*>(define_malgae("bgm_macroalgae", groups, keys));
    EXPECT_NE(m, nullptr);
    return m;
  }
  /// The bed group "mat" alone, in active zone 3, holding 200 mmol C m-2 with 20 mmol N m-2.
  bgm_macroalgae::bgm_macroalgae_data_t* bed_model(const std::string& sloughing) {
    auto* m = model("num_malgae = 1, the_malgae = 4, settling = 5, n_zones = 1, active_zones = 3",
                    std::string(all_targets) + ", " + sloughing);
    if (!m) return nullptr;
    set_pools(20.0, 5.0, 2.0, 2000.0);
    sheet_of("sed_zone") = 3.0;
    sheet_of("MAG_mat_ben") = 200.0;
    sheet_of("MAG_mat_IN_ben") = 20.0;
    return m;
  }
};

TEST_F(Macroalgae, GrowthIsLimitedByTheLightAtMidLayerAndLosesRespirationAndExudation) {
  auto* m = model("num_malgae = 1, the_malgae = 2", all_targets);
  ASSERT_NE(m, nullptr);
  set_pools(1000.0, 0.0, 1000.0, 2000.0);
  value("MAG_drift") = 100.0;
  m->calculate(column, 1);
  // Light model 1 at mid-layer: y / (1 + y), y = 100 e^(-0.5 x 2 / 2) / I_K; nutrients at
  // 1000 / 1001 leave light the limit; temperature method 0 gives 1.
  const double y = 100.0 * std::exp(-0.5) / 50.0, fi = y / (1.0 + y);
  const double pp = fi * 1.0 / 86400.0, r = 0.1 / 86400.0 * std::pow(1.05, 5.0), ex = 0.1 * pp;
  const double expected = (pp - r - ex) * 100.0;
  EXPECT_NEAR(flux_pel("MAG_drift"), expected, 1e-12 * std::fabs(expected))
      << "computed " << flux_pel("MAG_drift") << " expected " << expected;
  EXPECT_NEAR(value("MAG_drift_fI"), fi, 1e-15);
  // Oxygen follows the net carbon exchange, one mole per mole.
  EXPECT_NEAR(flux_pel("OXY_oxy"), (pp - 0.4 * r) * 100.0, 1e-16);
  EXPECT_NEAR(value("MAG_nmp"), (pp - r - ex) * 100.0 * 86400.0, 1e-10);
  EXPECT_NEAR(value("MAG_in"), 100.0 * 0.15, 1e-12);
  EXPECT_NEAR(value("MAG_ip"), 100.0 * 0.01, 1e-12);
}

TEST_F(Macroalgae, SeaLettuceGrowsOnlyInsideItsSalinityWindow) {
  auto* m = model("num_malgae = 1, the_malgae = 3", all_targets);
  ASSERT_NE(m, nullptr);
  set_pools(1000.0, 0.0, 1000.0, 2000.0);
  value("MAG_ulva") = 50.0;
  value("MAG_ulva_IN") = 50.0 * 0.12;
  value("MAG_ulva_IP") = 50.0 * 0.01;
  struct row {
    double sal, fsal;
  };
  for (const row& c : {row{5.0, 0.0}, row{11.5, 0.5}, row{30.0, 1.0}, row{52.5, 0.5}, row{65.0, 0.0},
                       row{80.0, 0.0}, row{std::nan(""), 1.0}}) {
    clear_fluxes();
    value("salinity") = c.sal;
    m->calculate(column, 1);
    EXPECT_NEAR(value("MAG_ulva_fSal"), c.fsal, 1e-12) << "salinity " << c.sal;
  }
}

TEST_F(Macroalgae, CarbonNitrogenAndPhosphorusAreConservedOverTheLinkedPools) {
  auto* m = model("num_malgae = 2, the_malgae = 2, 3", all_targets);
  ASSERT_NE(m, nullptr);
  set_pools(20.0, 5.0, 2.0, 2000.0);
  value("MAG_drift") = 100.0;
  value("MAG_ulva") = 50.0;
  value("MAG_ulva_IN") = 50.0 * 0.1;
  value("MAG_ulva_IP") = 50.0 * 0.008;
  for (double par : {150.0, 0.0}) {  // growth, then respiration only
    clear_fluxes();
    value("par") = par;
    m->calculate(column, 1);
    const auto [c, n, p] = water_closure("MAG_");
    const double scale = std::fabs(flux_pel("MAG_drift"));
    ASSERT_GT(scale, 0.0);
    EXPECT_NEAR(c, 0.0, 1e-12 * scale) << "par " << par;
    EXPECT_NEAR(n, 0.0, 1e-12 * scale) << "par " << par;
    EXPECT_NEAR(p, 0.0, 1e-12 * scale) << "par " << par;
    if (par > 0.0) {
      EXPECT_LT(flux_pel("NIT_nit"), 0.0);
      EXPECT_LT(flux_pel("PHS_frp"), 0.0);
    }
  }
}

TEST_F(Macroalgae, GroupsShareANearlyEmptyPoolInProportionToTheirDemand) {
  auto* m = model("num_malgae = 1, the_malgae = 2", all_targets);
  ASSERT_NE(m, nullptr);
  // Carbon does not limit growth: 100 mmol C growing near 0.5 /d would take the 1e-3 mmol of
  // inorganic carbon well within the 900 s guard time, so 0.99 of it goes over that time.
  set_pools(1000.0, 0.0, 1000.0, 1e-3);
  value("MAG_drift") = 100.0;
  m->calculate(column, 1);
  const double r = 0.1 / 86400.0 * std::pow(1.05, 5.0);
  const double expected = -0.99 * 1e-3 / 900.0 + 0.4 * r * 100.0;
  EXPECT_NEAR(flux_pel("CAR_dic"), expected, 1e-12 * std::fabs(expected));
}

TEST_F(Macroalgae, BedAlgaeConserveNitrogenAndPhosphorusAndStopGrowingWhenScouredOrTooSalty) {
  auto* m = bed_model("simsloughing = 0");
  ASSERT_NE(m, nullptr);
  struct row {
    double sal, taub, zone;
    bool grows;
  };
  const double resp = 0.04 / 86400.0 * std::pow(1.05, 5.0) * 200.0;
  for (const row& c : {row{30.0, 0.01, 3.0, true}, row{62.5, 0.01, 3.0, true}, row{90.0, 0.01, 3.0, false},
                       row{30.0, 0.1, 3.0, false}, row{30.0, 0.01, 4.0, false}}) {
    clear_fluxes();
    value("salinity") = c.sal;
    sheet_of("taub") = c.taub;
    sheet_of("sed_zone") = c.zone;
    m->calculate_benthic(column, 1);
    const std::string what = "salinity " + std::to_string(c.sal) + " taub " + std::to_string(c.taub);
    if (c.zone != 3.0) {
      EXPECT_EQ(flux_ben("MAG_mat_ben"), 0.0) << "a zone that is not active";
      continue;
    }
    EXPECT_EQ(flux_ben("MAG_mat_ben") > -resp, c.grows) << what;
    if (c.sal == 62.5) {
      EXPECT_NEAR(sheet_of("MAG_mat_fSal_ben"), 0.5, 1e-12);
    }
    const auto [cb, n, p] = bed_closure("MAG_");
    EXPECT_NEAR(cb, 0.0, 1e-12 * resp) << what;
    EXPECT_NEAR(n, 0.0, 1e-12 * resp) << what;
    EXPECT_NEAR(p, 0.0, 1e-12 * resp) << what;
  }
}

TEST_F(Macroalgae, SloughedBedBiomassEntersTheWaterColumnAsTheSameMass) {
  auto* m = bed_model("simsloughing = 1, slough_stress = 0.05");
  ASSERT_NE(m, nullptr);
  value("salinity") = 30.0;
  struct row {
    double taub, sf;
  };
  for (const row& c : {row{0.2, 0.3}, row{0.07, 0.0}, row{0.04, 0.0}}) {
    clear_fluxes();
    sheet_of("taub") = c.taub;
    m->calculate_benthic(column, 1);
    EXPECT_NEAR(flux_pel("MAG_mat"), 200.0 * c.sf, 1e-12) << "taub " << c.taub;
    EXPECT_NEAR(flux_pel("MAG_mat_IN"), 20.0 * c.sf, 1e-12) << "taub " << c.taub;
  }
  value("salinity") = 70.0;  // between the stress and twice it only salty water sloughs
  clear_fluxes();
  sheet_of("taub") = 0.07;
  m->calculate_benthic(column, 1);
  EXPECT_NEAR(flux_pel("MAG_mat"), 200.0 * 0.67, 1e-12);
}

TEST_F(Macroalgae, CladophoraRespiresAtNightAndSloughsOnceItsTriggerFallsBelowTheStress) {
  auto* m = model("num_malgae = 1, the_malgae = 5, settling = 5, n_zones = 1, active_zones = 3",
                  std::string(all_targets) + ", simsloughing = 1, slough_stress = -1.0, tau_0 = 0.1");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->simcgm, 1);
  EXPECT_EQ(m->simsloughing, 2);
  set_pools(20.0, 5.0, 2.0, 2000.0);
  sheet_of("sed_zone") = 3.0;
  sheet_of("par_sf") = 0.0;  // night
  sheet_of("taub") = 0.0;
  value("temperature") = 10.0;
  const double b = 300.0, rf = (0.025 * 10.0 + 0.1) * 0.1 / 86400.0;
  struct row {
    double trigger_in, slough, trigger_out;
  };
  for (const row& c : {row{-0.5, 0.0, -0.5 - rf * 86400.0 / 96.0}, row{-1.5, 0.95 / 900.0, 0.0}}) {
    clear_fluxes();
    sheet_of("MAG_cgm_ben") = b;
    sheet_of("MAG_cgm_tavg") = 10.0;
    sheet_of("MAG_cgm_savg") = 0.0;
    sheet_of("MAG_cgm_sltg") = c.trigger_in;
    m->calculate_benthic(column, 1);
    EXPECT_NEAR(flux_ben("MAG_cgm_ben"), -b * rf - b * c.slough, 1e-15) << "trigger " << c.trigger_in;
    EXPECT_NEAR(flux_pel("MAG_cgm"), b * c.slough, 1e-15) << "trigger " << c.trigger_in;
    EXPECT_NEAR(sheet_of("MAG_cgm_sltg"), c.trigger_out, 1e-12) << "trigger " << c.trigger_in;
    EXPECT_NEAR(sheet_of("MAG_cgm_tavg"), 10.0, 1e-12);
    // Respired carbon returns to the inorganic pool, the oxygen taken for it from the water.
    EXPECT_NEAR(flux_pel("CAR_dic"), b * rf, 1e-15);
    EXPECT_NEAR(flux_pel("OXY_oxy"), -b * rf, 1e-15);
  }
}

TEST_F(Macroalgae, GroupsMoveByTheirSettlingModeAndOnlyWaterBiomassShades) {
  auto* m = model("num_malgae = 3, the_malgae = 2, 3, 4, settling = 1, 3, 5", all_targets);
  ASSERT_NE(m, nullptr);
  std::vector<double> mob(static_cast<size_t>(bgm_core::n_bgm_vars), 7.0);
  const bgm_core::col_view view{mob.data(), 1, 1};
  auto v = [&](const std::string& full) { return mob[static_cast<size_t>(id(full) - 1)]; };
  value("temperature") = 20.0;
  value("density") = 998.2;
  value("MAG_ulva_rho") = 998.2;
  m->mobility(column, 1, view);
  EXPECT_DOUBLE_EQ(v("MAG_drift"), -1e-4);
  // 20 degC, 998.2 kg m-3: the table's velocity, within the 2 % by which the viscosity formula
  // departs from 0.001002 Pa s there.
  EXPECT_NEAR(v("MAG_mat"), -1e-4, 2e-6);
  EXPECT_EQ(v("MAG_mat_IN"), v("MAG_mat"));
  EXPECT_EQ(v("MAG_ulva"), 0.0);
  value("MAG_ulva_rho") = 1100.0;
  value("temperature") = 5.0;
  m->mobility(column, 1, view);
  EXPECT_LT(v("MAG_ulva"), 0.0);
  EXPECT_EQ(v("MAG_ulva_IN"), v("MAG_ulva"));
  EXPECT_GT(v("MAG_mat"), -1e-4);  // colder, more viscous water
  value("MAG_drift") = 100.0;
  sheet_of("MAG_mat_ben") = 1000.0;
  double ext = 0.5;
  m->light_extinction(column, 1, ext);
  EXPECT_NEAR(ext, 0.5 + 0.01 * 100.0, 1e-12);
}

TEST_F(Macroalgae, TargetsDiagnosticsAndTimeLimitFollowTheGroup) {
  struct row {
    std::string keys;
    int32_t npup, nnup, diag;
    double dtlim;
    bool has_gpp, has_extc;
  };
  for (const row& c :
       {row{"", 0, 0, 10, 900.0, true, true},
        row{"n1_uptake_target_variable = 'NIT_nit', n2_uptake_target_variable = 'NIT_amm', "
            "p1_uptake_target_variable = 'PHS_frp', diag_level = 1",
            1, 2, 1, 900.0, false, false},
        row{"extra_debug = .true., diag_level = 1, dtlim = 100.0", 0, 0, 10, 100.0, true, true}}) {
    bgm_macroalgae::diag_level = 10;
    bgm_macroalgae::extra_diag = false;
    auto* m = model("num_malgae = 1, the_malgae = 2", no_targets + c.keys);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->npup, c.npup) << c.keys;
    EXPECT_EQ(m->nnup, c.nnup) << c.keys;
    EXPECT_EQ(m->do_nuptake, c.nnup > 0);
    EXPECT_EQ(m->id_nupttarget[2], 0);
    EXPECT_EQ(bgm_macroalgae::diag_level, c.diag) << c.keys;
    EXPECT_EQ(bgm_macroalgae::dtlim, c.dtlim) << c.keys;
    EXPECT_EQ(m->id_gpp > 0, c.has_gpp) << c.keys;
    EXPECT_EQ(m->id_dextc > 0, c.has_extc) << c.keys;
    EXPECT_GT(m->id_tmalg, 0);
    EXPECT_NE(out.find("NOTE - macroalgae feedbacks to water column properties:"), std::string::npos);
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

// The CSV form: the group in column c fills table record c, keys are compared exactly, and the
// loader turns rates per day into rates per second.
TEST_F(Macroalgae, CsvTableFillsTheRecordOfItsColumnAndThePositionsPickTheGroups) {
  write("malg.CSV",
        "name,A,B\n"
        "R_growth,1.0,2.0\n"
        "r_growth,9,9\n"  // not a key: the case differs
        "w_p,-0.864,0\n"
        "lightModel,1,3\n"
        "p0,0.5,0.25\n"
        "X_ncon,0.1,0.2\n");
  bgm_macroalgae::diag_level = 10;
  auto* m = dynamic_cast<bgm_macroalgae::bgm_macroalgae_data_t*>(
      define("bgm_macroalgae", "&bgm_macroalgae\n num_malgae = 2, the_malgae = 3, 2, dbase = '" + folder() +
                                   "malg.CSV',\n" + no_targets + "\n/\n"));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->malgs.size(), 2u);
  const auto& b = m->malgs[0];
  const auto& a = m->malgs[1];
  EXPECT_EQ(b.p_name, "B");
  EXPECT_EQ(a.p_name, "A");
  EXPECT_DOUBLE_EQ(b.r_growth, 2.0 / 86400.0);
  EXPECT_DOUBLE_EQ(a.r_growth, 1.0 / 86400.0);
  EXPECT_EQ(b.lightmodel, 3);
  EXPECT_DOUBLE_EQ(a.w_p, -0.864 / 86400.0);
  EXPECT_DOUBLE_EQ(b.x_ncon, 0.2);
  EXPECT_DOUBLE_EQ(a.c1, 0.0124 / 60.0);  // fixed, whatever the table holds
  // The water-column variable starts at and keeps to the table's p0, and moves at w_p.
  bgm_core::bgm_variable_t* v = nullptr;
  bgm_core::bgm_get_var(id("MAG_A"), v);
  EXPECT_EQ(v->initial, 0.5);
  EXPECT_EQ(v->minimum, 0.5);
  EXPECT_DOUBLE_EQ(v->mobility, -0.864 / 86400.0);
  EXPECT_GT(id("MAG_B_fI"), 0);
}

// The habitat index of the group it names: the smallest limitation times the temperature
// factor; the Cladophora group's growth model has no such factors, so its index is 0.
TEST_F(Macroalgae, TheHabitatIndexOfTheCladophoraGroupIsZero) {
  struct row {
    int hsi_group, diag;
    bool positive;
  };
  for (const row& c : {row{1, 10, true}, row{2, 10, false}, row{2, 9, false}}) {
    SCOPED_TRACE("group " + std::to_string(c.hsi_group) + ", diag_level " + std::to_string(c.diag));
    bgm_macroalgae::diag_level = 10;
    bgm_macroalgae::extra_diag = false;
    auto* m = model("num_malgae = 2, the_malgae = 4, 5, settling = 5, 5, n_zones = 1, active_zones = 3",
                    std::string(all_targets) + ", simmalghsi = " + std::to_string(c.hsi_group) +
                        ", diag_level = " + std::to_string(c.diag));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->simcgm, 2);
    set_pools(20.0, 5.0, 2.0, 2000.0);
    sheet_of("sed_zone") = 3.0;
    sheet_of("taub") = 0.0;
    sheet_of("MAG_mat_ben") = 200.0;
    sheet_of("MAG_mat_IN_ben") = 20.0;
    sheet_of("MAG_cgm_ben") = 300.0;
    sheet_of("MAG_cgm_tavg") = 20.0;
    sheet_of("MAG_cgm_lavg") = 100.0;
    sheet_of("MAG_HSI") = -1.0;
    m->calculate_benthic(column, 1);
    const double hsi = sheet_of("MAG_HSI");
    if (c.positive) {
      EXPECT_GT(hsi, 0.0);
      EXPECT_LE(hsi, 1.5);
    } else {
      EXPECT_EQ(hsi, 0.0);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
