// The phytoplankton model on a one-column stand-in for the driver: table loading, registration,
// light- and nutrient-limited growth against closed forms, and the nitrogen and phosphorus
// budget of a closed column with the chemistry models.
#include "libbgm-water/bgm_phytoplankton.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "column_stub.hpp"
#include "libbgm-water/bgm_factories.hpp"

namespace {

using namespace bgm_core;

class Phyto : public column_stub::ModelColumn {
 protected:
  bgm_phytoplankton::bgm_phytoplankton_data_t& phy() { return model<bgm_phytoplankton::bgm_phytoplankton_data_t>(); }
};

// Three groups; column values in the order A, B, C.
const char* const three_groups =
    "name,A,B,C\n"
    "# comment line\n"
    "p0,0.01,0.01,0.02\n"
    "w_p,0.0,-0.5,0.1\n"
    "Xcc,40,40,0.05\n"
    "R_growth,1.5,2.0,1.0\n"
    "fT_Method,0,0,0\n"
    "theta_growth,1.06,1.06,1.06\n"
    "T_std,-20,-20,-20\n"
    "T_opt,-25,-25,-25\n"
    "T_max,-35,-35,-35\n"
    "lightModel,1,3,1\n"
    "I_K,50,100,80\n"
    "I_S,100,100,100\n"
    "KePHY,0.01,0.02,0.03\n"
    "R_resp,0.0,0.0,0.0\n"
    "theta_resp,1.08,1.08,1.08\n"
    "simINDynamics,0,0,0\n"
    "simIPDynamics,0,0,0\n"
    "simDINUptake,1,1,1\n"
    "X_ncon,0.15,0.15,0.15\n"
    "X_pcon,0.01,0.01,0.01\n"
    "unknown_row,1,2,3\n";

// The three groups respiring into the organic pools, with the rows of their internal nitrogen
// and phosphorus (and anything after them) in place of the constant-ratio switches.
std::string respiring(const std::string& nitrogen_rows, const std::string& phosphorus_rows) {
  std::string t = three_groups;
  t.replace(t.find("R_resp,0.0,0.0,0.0"), 18,
            "R_resp,0.12,0.12,0.12\nk_fres,0.6,0.6,0.6\nk_fdom,0.4,0.4,0.4\n"
            "f_pr,0.05,0.05,0.05");
  t.replace(t.find("simINDynamics,0,0,0"), 19, nitrogen_rows);
  t.replace(t.find("simIPDynamics,0,0,0"), 19, phosphorus_rows);
  return t;
}

std::string nml_for(int pos, const std::string& extra = "") {
  return "&bgm_phytoplankton\n num_phytos = 1, the_phytos = " + std::to_string(pos) +
         ", settling = 4, dbase = 'phy.csv'" + extra + "\n/\n";
}

TEST_F(Phyto, FactoryCreatesThePhytoplanktonModelByNameAndLeavesUnbuiltNamesUnknown) {
  bgm_model_data_t* m = nullptr;
  ASSERT_NE(bgm_water::bgm_new_wat_model(m, "bgm_phytoplankton"), nullptr);
  EXPECT_EQ(m->bgm_model_prefix, "PHY ");
  EXPECT_NE(dynamic_cast<bgm_phytoplankton::bgm_phytoplankton_data_t*>(m), nullptr);
  delete m;
  EXPECT_EQ(bgm_water::bgm_new_wat_model(m, "bgm_no_such_model"), nullptr);
}

TEST_F(Phyto, CsvTablePicksTheColumnOfTheListedPositionWithCsvDefaultsAndRegistersItsVariables) {
  write("phy.csv", three_groups);
  write("bgm.nml", nml_for(2));
  define({"bgm_phytoplankton"});
  auto& p = phy();
  ASSERT_EQ(p.num_phytos, 1);
  const auto& g = p.phytos[0];
  EXPECT_EQ(g.p_name, "B");
  EXPECT_DOUBLE_EQ(g.r_growth, 2.0 / 86400.0);
  EXPECT_DOUBLE_EQ(g.w_p, -0.5 / 86400.0);
  EXPECT_EQ(g.lightmodel, 3);
  EXPECT_DOUBLE_EQ(g.c1, 0.0020666666666666667);  // no "c1" row: the CSV default
  EXPECT_DOUBLE_EQ(g.f2, 0.75);
  // Settling model 4 without internal nitrogen falls back to constant velocity.
  EXPECT_EQ(g.settling, 1);
  EXPECT_EQ(bgm_find_variable("PHY_B_IN"), 0);
  EXPECT_EQ(bgm_find_variable("PHY_B_vvel"), 0);
  bgm_variable_t* v = nullptr;
  ASSERT_TRUE(bgm_get_var(bgm_find_variable("PHY_B"), v));
  EXPECT_DOUBLE_EQ(v->mobility, -0.5 / 86400.0);
  EXPECT_DOUBLE_EQ(v->minimum, 0.01);
  EXPECT_DOUBLE_EQ(v->initial, 0.0);  // no initial biomass row in the CSV form
  for (const char* n : {"PHY_B_NtoP", "PHY_B_fI", "PHY_B_gpp_c", "PHY_B_set_p", "PHY_tchla", "PHY_par", "PHY_set"})
    EXPECT_GT(bgm_find_variable(n), 0) << n;
  // Default links, located under their full names.
  for (const char* n : {"PHS_frp", "NIT_nit", "NIT_amm", "OXY_oxy", "OGM_poc", "OGM_don"})
    EXPECT_GT(bgm_find_variable(n), 0) << n;
  EXPECT_EQ(p.npup, 1);
  EXPECT_EQ(p.nnup, 2);
  EXPECT_FALSE(p.do_cuptake);
  EXPECT_FALSE(p.do_siuptake);
}

TEST_F(Phyto, LowDiagnosticLevelRegistersOnlyStateAndRatio) {
  write("phy.csv", three_groups);
  write("bgm.nml", nml_for(1, ", diag_level = 9"));
  define({"bgm_phytoplankton"});
  EXPECT_GT(bgm_find_variable("PHY_A_NtoP"), 0);
  for (const char* n : {"PHY_A_fI", "PHY_A_gpp_c", "PHY_par", "PHY_tphy", "PHY_ppr"})
    EXPECT_EQ(bgm_find_variable(n), 0) << n;
  col.set("par", 100.0);
  col.set("par_sf", 100.0);
  col.set("PHY_A", 5.0);
  col.set("NIT_nit", 10.0);  // the linked nutrient pools hold enough for the growth
  col.set("PHS_frp", 1.0);
  col.fluxes();  // must not touch per-group diagnostics that do not exist
  EXPECT_GT(col.rate("PHY_A"), 0.0);
}

TEST_F(Phyto, LightLimitedGrowthFollowsTheMonodCurveAtTheLayerMiddle) {
  write("phy.csv", three_groups);
  // Nutrients are saturating: with zero half-saturations the nutrient factors are 1.
  write("bgm.nml", nml_for(1));
  define({"bgm_phytoplankton"});
  struct c {
    double par, extc, dz;
  };
  for (const c& k : {c{100.0, 0.5, 2.0}, c{20.0, 0.2, 1.0}, c{300.0, 1.5, 0.5}}) {
    col.set("par", k.par);
    col.set("par_sf", 400.0);
    col.set("extc_coef", k.extc);
    col.set("layer_ht", k.dz);
    col.set("PHY_A", 8.0);
    col.set("PHS_frp", 1.0);
    col.set("NIT_nit", 5.0);
    col.fluxes();
    const double y = k.par * std::exp(-k.extc * k.dz / 2.0) / 50.0;
    const double fi = y / (1.0 + y);
    const double want = 1.5 / 86400.0 * fi * 8.0;
    EXPECT_NEAR(col.rate("PHY_A"), want, 1e-12 * want) << "par " << k.par;
    EXPECT_NEAR(col.at("PHY_A_fI"), fi, 1e-12);
    // Carbon fixed is oxygen released; nitrogen taken at the fixed ratio.
    EXPECT_NEAR(col.rate("OXY_oxy"), want, 1e-12 * want);
    EXPECT_NEAR(col.rate("NIT_nit") + col.rate("NIT_amm"), -want * 0.15, 1e-12 * want);
    EXPECT_NEAR(col.at("PHY_tchla"), 8.0 / 40.0 * 12.0, 1e-12);
  }
  // No light at the surface, no growth.
  col.set("par_sf", 0.0);
  col.fluxes();
  EXPECT_EQ(col.rate("PHY_A"), 0.0);
}

TEST_F(Phyto, NitrogenLimitedUptakeFollowsMichaelisMenten) {
  std::string t = three_groups;
  t.replace(t.find("simDINUptake"), 0, "K_N,2.0,2.0,2.0\nK_P,0.0,0.0,0.0\n");
  write("phy.csv", t);
  write("bgm.nml", nml_for(2));  // group B: light model 3, saturated at high light
  define({"bgm_phytoplankton"});
  for (double din : {0.1, 1.0, 2.0, 10.0}) {
    col.set("par", 1e5);
    col.set("par_sf", 1e5);
    col.set("PHY_B", 3.0);
    col.set("PHS_frp", 5.0);
    col.set("NIT_nit", 0.25 * din);
    col.set("NIT_amm", 0.75 * din);
    col.fluxes();
    const double fn = din / (2.0 + din);
    const double gross = 2.0 / 86400.0 * fn * 3.0;
    EXPECT_NEAR(col.rate("PHY_B"), gross, 1e-12 * gross) << "din " << din;
    const double n_up = col.rate("NIT_nit") + col.rate("NIT_amm");
    EXPECT_NEAR(n_up, -gross * 0.15, 1e-12 * gross) << "din " << din;
    EXPECT_NEAR(col.rate("PHS_frp"), -gross * 0.01, 1e-12 * gross);
    EXPECT_NEAR(col.at("PHY_B_fNit"), fn, 1e-12);
    EXPECT_NEAR(col.at("PHY_upt_no3") + col.at("PHY_upt_nh4"), gross * 0.15 * 86400.0, 1e-9);
  }
}

TEST_F(Phyto, UptakeFromASmallPoolIsCutToNinetyNinePercentOverTheLimitingTime) {
  write("phy.csv", three_groups);
  write("bgm.nml", nml_for(1));
  define({"bgm_phytoplankton"});
  col.set("par", 1000.0);
  col.set("par_sf", 1000.0);
  col.set("PHY_A", 500.0);
  col.set("NIT_nit", 5.0);
  col.set("PHS_frp", 1e-4);
  col.fluxes();
  EXPECT_NEAR(col.rate("PHS_frp"), -0.99 * 1e-4 / 3240.0, 1e-15);
  EXPECT_GT(col.rate("PHY_A"), 0.0);  // production itself is not cut
}

TEST_F(Phyto, SettlingModelsGiveVelocitiesAndTheLayerSedimentationDiagnostic) {
  std::string t = three_groups;
  t.replace(t.find("simINDynamics,0,0,0"), 19, "simINDynamics,2,2,2\nX_nmin,0.05,0.05,0.05\nX_nmax,0.2,0.2,0.2");
  write("phy.csv", t);
  write("bgm.nml",
        "&bgm_phytoplankton\n num_phytos = 2, the_phytos = 2, 3, settling = 1, 3, dbase = 'phy.csv'\n/\n");
  define({"bgm_phytoplankton"});
  col.set("PHY_B", 4.0);
  col.set("PHY_C", 2.0);
  col.set("PHY_C_rho", 1100.0);
  col.set("layer_ht", 2.0);
  col.mob.assign(col.mob.size(), 0.0);
  bgm_common::bgm_mobility(col.column, 1, {col.mob.data(), 1, n_bgm_vars});
  const double vb = -0.5 / 86400.0;
  EXPECT_DOUBLE_EQ(col.mob[size_t(col.id("PHY_B") - 1)], vb);
  EXPECT_DOUBLE_EQ(col.mob[size_t(col.id("PHY_B_IN") - 1)], vb);
  // Stokes: 9.807 d^2 (rho_p - rho_w) / (-18 mu), mu at 20 degC.
  const double mu = (1.7789 - 0.0556 * 20 + 0.0008 * 400) / 1000.0;
  const double vc = 9.807 * 1e-10 * 100.0 / (-18.0 * mu);
  EXPECT_NEAR(col.mob[size_t(col.id("PHY_C") - 1)], vc, 1e-12 * std::abs(vc));
  EXPECT_NEAR(col.at("PHY_set"), 86400.0 * (vb * 4.0 + vc * 2.0), 1e-9);
  EXPECT_NEAR(col.at("PHY_C_vvel"), vc * 86400.0, 1e-9);
  EXPECT_NEAR(col.at("PHY_B_set_c"), 4.0 * vb / 2.0 * 86400.0, 1e-12);
}

// Phytoplankton with dynamic internal nutrients between the nutrient and organic pools of a
// closed single-layer column: every mole of N and P stays in it.
TEST_F(Phyto, NitrogenAndPhosphorusAreConservedThroughPhytoplanktonInAClosedColumn) {
  write("phy.csv",
        respiring("simINDynamics,2,2,2\nX_nmin,0.05,0.05,0.05\nX_nmax,0.2,0.2,0.2\nR_nuptake,0.1,0.1,0.1\n"
                  "K_N,1,1,1",
                  "simIPDynamics,2,2,2\nX_pmin,0.002,0.002,0.002\nX_pmax,0.02,0.02,0.02\n"
                  "R_puptake,0.01,0.01,0.01\nK_P,0.1,0.1,0.1"));
  write("bgm.nml",
        "&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
        "&bgm_nitrogen\n rnitrif = 0.3, rdenit = 0.0, fsed_amm = 0.0, fsed_nit = 0.0,\n"
        "  nitrif_reactant_variable = 'OXY_oxy'\n/\n"
        "&bgm_phosphorus\n fsed_frp = 0.0\n/\n"
        "&bgm_organic_matter\n rpoc_hydrol = 0.2, rpon_hydrol = 0.3, rpop_hydrol = 0.25, rdom_minerl = 0.1,\n"
        "  dom_miner_oxy_reactant_var = 'OXY_oxy', don_miner_product_variable = 'NIT_amm',\n"
        "  dop_miner_product_variable = 'PHS_frp', fsed_doc = 0, fsed_don = 0, fsed_dop = 0, settling = 0\n/\n"
        "&bgm_phytoplankton\n num_phytos = 2, the_phytos = 1, 2, dbase = 'phy.csv', settling = 0, 0\n/\n");
  define({"bgm_oxygen", "bgm_nitrogen", "bgm_phosphorus", "bgm_organic_matter", "bgm_phytoplankton"});
  col.set("par", 150.0);
  col.set("par_sf", 300.0);
  col.set("extc_coef", 0.3);
  col.set("salinity", 0.0);
  for (const char* g : {"PHY_A", "PHY_B"}) {
    col.set(g, 20.0);
    col.set(std::string(g) + "_IN", 20.0 * 0.12);
    col.set(std::string(g) + "_IP", 20.0 * 0.01);
  }
  const std::vector<std::string> n_pools{"NIT_amm", "NIT_nit", "OGM_don", "OGM_pon", "PHY_A_IN", "PHY_B_IN"};
  const std::vector<std::string> p_pools{"PHS_frp", "OGM_dop", "OGM_pop", "PHY_A_IP", "PHY_B_IP"};
  auto total = [&](const std::vector<std::string>& pools) {
    double s = 0.0;
    for (const auto& n : pools) s += col.at(n);
    return s;
  };
  const double n0 = total(n_pools), p0 = total(p_pools), a0 = col.at("PHY_A"), in0 = col.at("PHY_B_IN");
  for (int i = 0; i < 200; ++i) col.step(900.0);
  // The pools moved: the groups changed and their losses reached organic matter.
  EXPECT_GT(std::abs(col.at("PHY_A") - a0), 0.05 * a0);
  EXPECT_GT(std::abs(col.at("PHY_B_IN") - in0), 0.05 * in0);
  const double n1 = total(n_pools), p1 = total(p_pools);
  EXPECT_NEAR(n1, n0, 1e-11 * n0) << "nitrogen: before " << n0 << ", after " << n1;
  EXPECT_NEAR(p1, p0, 1e-11 * p0) << "phosphorus: before " << p0 << ", after " << p1;
}

// A closed column in which the pools run out: group A keeps a dynamic nitrogen quota that starts
// at its floor and takes up none, group B a fixed quota of silica from a nearly empty pool, and both grow in
// the light and respire into the organic pools and inorganic carbon. Every element (N, P, C, Si) stays in the
// column (methane, of the carbon model's default initial value, oxidises to inorganic carbon): a group
// releases only what it can lose, and grows only on what its pools give.
TEST_F(Phyto, EveryElementIsConservedWhenAGroupSitsAtItsQuotaFloorOrEmptiesAPool) {
  write("phy.csv",
        respiring("simINDynamics,2,0,0\nX_nmin,0.05,0.05,0.05\nX_nmax,0.2,0.2,0.2\nR_nuptake,0,0.1,0.1\n"
                  "K_N,1,1,1",
                  "simIPDynamics,2,0,0\nX_pmin,0.002,0.002,0.002\nX_pmax,0.02,0.02,0.02\n"
                  "R_puptake,0.01,0.01,0.01\nK_P,0.1,0.1,0.1\nsimSiUptake,0,1,0\nSi_0,0,0,0\n"
                  "K_Si,0.01,0.01,0.01\nX_sicon,0.1,0.1,0.1"));
  write("bgm.nml", column_stub::closed_chemistry(2000.0, 0.5));
  define({"bgm_oxygen", "bgm_carbon", "bgm_silica", "bgm_nitrogen", "bgm_phosphorus", "bgm_organic_matter",
          "bgm_phytoplankton"});
  col.set("par", 150.0);
  col.set("par_sf", 300.0);
  col.set("extc_coef", 0.3);
  col.set("salinity", 0.0);
  for (const char* n : {"NIT_amm", "OGM_don", "OGM_pon", "OGM_doc", "OGM_poc"}) col.set(n, 0.0);
  col.set("NIT_nit", 5.0);
  col.set("PHY_A", 20.0);
  col.set("PHY_A_IN", 20.0 * 0.05);  // at the floor
  col.set("PHY_A_IP", 20.0 * 0.01);
  col.set("PHY_B", 20.0);
  const double ncon = 0.15, pcon = 0.01, sicon = 0.1;  // group B's fixed quotas
  auto totals = [&] {
    const double b = col.at("PHY_B");
    return std::array<double, 4>{
        col.at("NIT_amm") + col.at("NIT_nit") + col.at("OGM_don") + col.at("OGM_pon") + col.at("PHY_A_IN") +
            ncon * b,
        col.at("PHS_frp") + col.at("OGM_dop") + col.at("OGM_pop") + col.at("PHY_A_IP") + pcon * b,
        col.at("CAR_dic") + col.at("CAR_ch4") + col.at("OGM_doc") + col.at("OGM_poc") + col.at("PHY_A") + b,
        col.at("SIL_rsi") + sicon * b};
  };
  const std::array<double, 4> e0 = totals();
  double rsi_min = col.at("SIL_rsi");
  for (int i = 0; i < 400; ++i) {
    col.step(900.0);
    rsi_min = std::min(rsi_min, col.at("SIL_rsi"));
  }
  // the floor was reached and the silica pool drawn down to a few per cent
  EXPECT_LT(rsi_min, 0.05) << "the silica pool should run nearly out";
  EXPECT_NEAR(col.at("PHY_A_IN") / col.at("PHY_A"), 0.05, 1e-3);
  const std::array<double, 4> e1 = totals();
  const char* const element[] = {"nitrogen", "phosphorus", "carbon", "silica"};
  for (size_t e = 0; e < 4; ++e) {
    EXPECT_NEAR(e1[e], e0[e], 1e-10 * e0[e]) << element[e] << ": before " << e0[e] << ", after " << e1[e];
  }
}

}  // namespace

namespace {

TEST_F(Phyto, NamelistTableGivesEachComponentAsAListOverTheRecords) {
  write("phy.NML",
        "&phyto_data\n pd%p_name = 'X', 'Y', pd%r_growth = 1.0, 2.5,\n pd%lightmodel = 1, 4, pd%x_ncon = 0.1, 0.2,\n"
        " pd%t_std = 2*-20, pd%t_opt = 2*-25, pd%t_max = 2*-35\n/\n");
  write("bgm.nml", "&bgm_phytoplankton\n num_phytos = 1, the_phytos = 2, dbase = 'phy.NML'\n/\n");
  define({"bgm_phytoplankton"});
  const auto& g = phy().phytos[0];
  EXPECT_EQ(g.p_name, "Y");
  EXPECT_DOUBLE_EQ(g.r_growth, 2.5 / 86400.0);
  EXPECT_EQ(g.lightmodel, 4);
  EXPECT_DOUBLE_EQ(g.x_ncon, 0.2);
  EXPECT_GT(bgm_find_variable("PHY_Y"), 0);
}

}  // namespace

namespace {

TEST_F(Phyto, MicrophytobenthosGrowsWithBottomLightBelowItsCapacityAndExchangesOxygen) {
  write("phy.csv", three_groups);
  write("bgm.nml", nml_for(1, ", do_mpb = 1, r_mpbg = 1.0, r_mpbr = 0.1, i_kmpb = 100.0, mpb_max = 1000.0"));
  define({"bgm_phytoplankton"});
  col.set("par", 200.0);
  col.set("par_sf", 300.0);
  col.set("extc_coef", 0.5);
  col.set("layer_ht", 2.0);
  col.set("PHY_mpb", 10.0);
  col.fluxes();
  const double fi = 1.0 - std::exp(-200.0 * std::exp(-0.5) / 100.0);
  const double flux = (1.0 / 86400.0 * fi * (1.0 - 10.0 / 1000.0) - 0.1 / 86400.0) * 10.0;
  EXPECT_NEAR(col.flux_ben[size_t(col.id("PHY_mpb") - 1)], flux, 1e-12 * std::abs(flux));
  // The areal oxygen release is spread over the bottom layer (the water-column part is zero
  // here: the group has no biomass).
  EXPECT_NEAR(col.rate("OXY_oxy"), flux / 2.0, 1e-12 * std::abs(flux));
  EXPECT_NEAR(*col.column(col.id("PHY_mpb_rsp")).cell_sheet, 0.1 * 10.0, 1e-12);
}

}  // namespace

namespace {

// Resuspension in the active zones takes the bed rate of the non-cohesive solids model times the
// sum of the groups' factors from the microphytobenthos and shares it among the groups by their
// factors: what the bed loses, the water gains.
TEST_F(Phyto, ResuspensionInActiveZonesMovesBedBiomassIntoTheGroupsByTheirFactors) {
  write(
      "phy.csv",
      "name,A,B\np0,0.01,0.01\nXcc,40,40\nT_std,-20,-20\nT_opt,-25,-25\nT_max,-35,-35\nlightModel,1,1\n"
      "I_K,50,50\nsimINDynamics,0,2\nX_ncon,0.15,0.15\nX_nmin,0.05,0.05\nX_nmax,0.2,0.2\nX_pcon,0.01,0.01\n");
  write("bgm.nml",
        "&bgm_noncohesive\n num_ss = 1, resuspension = 1, epsilon = 0.02, tau_0 = 0.04\n/\n"
        "&bgm_phytoplankton\n num_phytos = 2, the_phytos = 1, 2, settling = 0, 0, resuspension = 1.0, 3.0,\n"
        " dbase = 'phy.csv', do_mpb = 1, n_zones = 2, active_zones = 4, 7\n/\n");
  define({"bgm_noncohesive", "bgm_phytoplankton"});
  col.set("layer_ht", 2.0);
  col.set("PHY_mpb", 50.0);
  const size_t mpb = size_t(col.id("PHY_mpb") - 1);
  struct row {
    double zone, taub, rate;  // rate: the solids' resuspension [g m-2 s-1]
  };
  for (const row& r :
       {row{7, 0.54, 0.02 * 0.5}, row{7, 0.84, 0.02 * 0.8}, row{6, 0.54, 0.0}, row{4, 0.04, 0.0}}) {
    SCOPED_TRACE("zone " + std::to_string(r.zone) + ", taub " + std::to_string(r.taub));
    col.set("sed_zone", r.zone);
    col.set("taub", r.taub);
    col.fluxes();
    const double resus = 4.0 * r.rate;  // factors 1 + 3
    EXPECT_NEAR(col.flux_ben[mpb], -resus, 1e-15);
    EXPECT_NEAR(col.rate("PHY_A") * 2.0, 1.0 * r.rate, 1e-15);
    EXPECT_NEAR(col.rate("PHY_B") * 2.0, 3.0 * r.rate, 1e-15);
    EXPECT_NEAR(col.rate("PHY_B_IN") * 2.0, 16.0 / 106.0 * 3.0 * r.rate, 1e-15);
    // Mass: the bed's loss is the groups' gain per unit bed area.
    EXPECT_NEAR((col.rate("PHY_A") + col.rate("PHY_B")) * 2.0 + col.flux_ben[mpb], 0.0, 1e-15);
    EXPECT_NEAR(*col.column(col.id("PHY_res")).cell_sheet, resus * 86400.0, 1e-9);
  }
}

}  // namespace
