// The zooplankton model: its table and prey order, grazing against the closed form, the
// preference split, and the nitrogen and phosphorus budget of a closed column with
// phytoplankton and the chemistry models.
#include <cmath>
#include <string>
#include <vector>

#include "column_stub.hpp"
#include "libbgm-water/bgm_zooplankton.hpp"

namespace {

using namespace bgm_core;

class Zoo : public column_stub::ModelColumn {
 protected:
  bgm_zooplankton::bgm_zooplankton_data_t& zoo() { return model<bgm_zooplankton::bgm_zooplankton_data_t>(); }
};

// Z1 grazes three prey by unequal preference, Z2 grazes Z1 and a phytoplankton group, Z3 one prey.
const char* const zoo_table =
    "name,Z1,Z2,Z3\n"
    "zoop_initial,1,1,2\n"
    "min_zoo,0.01,0.01,0.01\n"
    "Rgrz_zoo,1.0,0.8,1.2\n"
    "fassim_zoo,0.7,0.7,0.6\n"
    "Kgrz_zoo,5,5,4\n"
    "theta_grz_zoo,1.06,1.06,1.06\n"
    "Rresp_zoo,0.05,0.05,0.1\n"
    "Rmort_zoo,0.02,0.02,0.03\n"
    "ffecal_zoo,0.3,0.3,0.3\n"
    "fexcr_zoo,0.4,0.4,0.4\n"
    "ffecal_sed,0.2,0.2,0.2\n"
    "theta_resp_zoo,1.06,1.06,1.06\n"
    "Tstd_zoo,25,25,25\n"
    "Topt_zoo,27,27,27\n"
    "Tmax_zoo,35,35,35\n"
    "Smin_zoo,0,0,0\n"
    "Smax_zoo,40,40,40\n"
    "Sint_zoo,1,1,1\n"
    "INC_zoo,0.15,0.15,0.15\n"
    "IPC_zoo,0.01,0.01,0.01\n"
    "DOmin_zoo,0,0,0\n"
    "Cmin_grz_zoo,0,0,0\n"
    "num_prey,3,2,1\n"
    "prey(1)%zoop_prey,PHY_A,ZOO_Z1,PHY_A\n"
    "prey(1)%Pzoo_prey,0.2,1,1\n"
    "prey(2)%zoop_prey,OGM_poc,PHY_B,\n"
    "prey(2)%Pzoo_prey,0.5,1,0\n"
    "prey(3)%zoop_prey,PHY_B,,\n"
    "prey(3)%Pzoo_prey,0.3,0,0\n";

const char* const phyto_table =
    "name,A,B\n"
    "p0,0.01,0.01\n"
    "Xcc,40,40\n"
    "R_growth,1.5,2.0\n"
    "T_std,-20,-20\nT_opt,-25,-25\nT_max,-35,-35\n"
    "lightModel,1,3\nI_K,50,100\nKePHY,0.01,0.02\n"
    "R_resp,0.12,0.12\ntheta_resp,1.08,1.08\nk_fres,0.6,0.6\nk_fdom,0.4,0.4\nf_pr,0.05,0.05\n"
    "simDINUptake,1,1\nsimINDynamics,2,2\nX_ncon,0.15,0.15\nX_nmin,0.05,0.05\nX_nmax,0.2,0.2\n"
    "R_nuptake,0.1,0.1\nK_N,1,1\n"
    "simIPDynamics,2,2\nX_pcon,0.01,0.01\nX_pmin,0.002,0.002\nX_pmax,0.02,0.02\nR_puptake,0.01,0.01\n"
    "K_P,0.1,0.1\n";

TEST_F(Zoo, PreyAreOrderedByFallingPreferenceAndPhytoplanktonPreyLinkTheirInternalNutrients) {
  write("zoo.csv", zoo_table);
  write("bgm.nml", "&bgm_zooplankton\n num_zoops = 2, the_zoops = 1, 2, dbase = 'zoo.csv'\n/\n");
  define({"bgm_zooplankton"});
  auto& z = zoo();
  ASSERT_EQ(z.num_zoops, 2);
  const auto& g = z.groups[0];
  EXPECT_EQ(g.zoop_name, "Z1");
  EXPECT_DOUBLE_EQ(g.rgrz_zoo, 1.0 / 86400.0);
  ASSERT_EQ(g.num_prey, 3);
  EXPECT_EQ(g.prey[0].zoop_prey, "OGM_poc");
  EXPECT_EQ(g.prey[1].zoop_prey, "PHY_B");
  EXPECT_EQ(g.prey[2].zoop_prey, "PHY_A");
  EXPECT_EQ(z.zoops[0].id_prey[0], bgm_find_variable("OGM_poc"));
  EXPECT_EQ(z.zoops[0].id_phyin[0], bgm_find_variable("PHY_B_IN"));
  EXPECT_EQ(z.zoops[0].id_phyin[1], bgm_find_variable("PHY_A_IN"));
  EXPECT_EQ(z.zoops[0].id_phyip[1], bgm_find_variable("PHY_A_IP"));
  // A grazer of another group of the same model links it by its registered name.
  const auto& g2 = z.groups[1];
  const size_t at_z1 = g2.prey[0].zoop_prey == "ZOO_Z1" ? 0 : 1;  // equal preferences: either order
  EXPECT_EQ(g2.prey[at_z1].zoop_prey, "ZOO_Z1");
  EXPECT_EQ(z.zoops[1].id_prey[at_z1], bgm_find_variable("ZOO_Z1"));
  EXPECT_GT(bgm_find_variable("ZOO_grz"), 0);
  EXPECT_FALSE(z.simdnexcr);
}

TEST_F(Zoo, GrazingFollowsTheSaturatingFoodCurveAndLossesTheirRates) {
  write("zoo.csv", zoo_table);
  write("bgm.nml", "&bgm_zooplankton\n num_zoops = 1, the_zoops = 3, dbase = 'zoo.csv'\n/\n");
  define({"bgm_zooplankton"});
  for (double food : {0.5, 4.0, 40.0}) {
    col.set("PHY_A", food);
    col.set("PHY_A_IN", 0.2 * food);  // richer in N and P than the grazer: no nutrient shortfall
    col.set("PHY_A_IP", 0.02 * food);
    col.set("ZOO_Z3", 2.0);
    col.set("OXY_oxy", 250.0);
    col.fluxes();
    // At 20 degC, below the standard temperature, the temperature factor is 1.
    const double r = 1.2 / 86400.0 * food / (4.0 + food);
    const double resp = 0.1 / 86400.0, mort = 0.03 / 86400.0;
    EXPECT_NEAR(col.rate("PHY_A"), -2.0 * r, 1e-12 * r) << "food " << food;
    EXPECT_NEAR(col.rate("ZOO_Z3"), (0.6 * r - resp - mort) * 2.0, 1e-12 * r) << "food " << food;
    EXPECT_NEAR(col.at("ZOO_grz"), r * 2.0 * 86400.0, 1e-10);
    EXPECT_NEAR(col.at("ZOO_resp"), resp * 2.0 * 86400.0, 1e-12);
  }
  // Food without nitrogen holds growth to what the nitrogen allows: the grazer only loses.
  col.set("PHY_A_IN", 0.0);
  col.fluxes();
  EXPECT_LT(col.rate("ZOO_Z3"), 0.0);
}

TEST_F(Zoo, GrazingIsSplitByPreferenceAndPassesOnWhatAPreyCannotGive) {
  write("zoo.csv", zoo_table);
  write("bgm.nml", "&bgm_zooplankton\n num_zoops = 1, the_zoops = 1, dbase = 'zoo.csv'\n/\n");
  define({"bgm_zooplankton"});
  col.set("ZOO_Z1", 2.0);
  col.set("OGM_poc", 30.0);
  col.set("PHY_B", 30.0);
  col.set("PHY_A", 30.0);
  col.fluxes();
  const double g = 2.0 * 1.0 / 86400.0 * 90.0 / 95.0;
  EXPECT_NEAR(col.rate("OGM_poc"), -0.5 * g, 1e-12 * g);
  EXPECT_NEAR(col.rate("PHY_B"), -0.3 * g, 1e-12 * g);
  EXPECT_NEAR(col.rate("PHY_A"), -0.2 * g, 1e-12 * g);
  // A prey that can give nothing leaves its share to the prey after it.
  col.set("OGM_poc", 0.0);
  col.fluxes();
  const double g2 = 2.0 * 1.0 / 86400.0 * 60.0 / 65.0;
  EXPECT_EQ(col.rate("OGM_poc"), 0.0);
  EXPECT_NEAR(col.rate("PHY_B"), -0.6 * g2, 1e-12 * g2);
  EXPECT_NEAR(col.rate("PHY_A"), -0.4 * g2, 1e-12 * g2);
}

// Grazers between phytoplankton and the organic pools of a closed single-layer column: the
// nitrogen and phosphorus held in nutrients, organic matter, phytoplankton and zooplankton
// (at its fixed ratios) stay constant.
TEST_F(Zoo, NitrogenAndPhosphorusAreConservedThroughPhytoplanktonAndZooplanktonInAClosedColumn) {
  write("phy.csv", phyto_table);
  write("zoo.csv", zoo_table);
  write("bgm.nml",
        "&bgm_oxygen\n fsed_oxy = 0.0\n/\n"
        "&bgm_nitrogen\n rnitrif = 0.3, rdenit = 0.0, fsed_amm = 0.0, fsed_nit = 0.0,\n"
        "  nitrif_reactant_variable = 'OXY_oxy'\n/\n"
        "&bgm_phosphorus\n fsed_frp = 0.0\n/\n"
        "&bgm_organic_matter\n rpoc_hydrol = 0.2, rpon_hydrol = 0.3, rpop_hydrol = 0.25, rdom_minerl = 0.1,\n"
        "  dom_miner_oxy_reactant_var = 'OXY_oxy', don_miner_product_variable = 'NIT_amm',\n"
        "  dop_miner_product_variable = 'PHS_frp', fsed_doc = 0, fsed_don = 0, fsed_dop = 0, settling = 0\n/\n"
        "&bgm_phytoplankton\n num_phytos = 2, the_phytos = 1, 2, dbase = 'phy.csv', settling = 0, 0\n/\n"
        "&bgm_zooplankton\n num_zoops = 1, the_zoops = 1, dbase = 'zoo.csv',\n"
        "  dn_target_variable = 'OGM_don', pn_target_variable = 'OGM_pon', dp_target_variable = 'OGM_dop',\n"
        "  pp_target_variable = 'OGM_pop', dc_target_variable = 'OGM_doc', pc_target_variable = 'OGM_poc'\n/\n");
  define({"bgm_oxygen", "bgm_nitrogen", "bgm_phosphorus", "bgm_organic_matter", "bgm_phytoplankton",
          "bgm_zooplankton"});
  col.set("par", 150.0);
  col.set("par_sf", 300.0);
  col.set("extc_coef", 0.3);
  for (const char* g : {"PHY_A", "PHY_B"}) {
    col.set(g, 20.0);
    col.set(std::string(g) + "_IN", 20.0 * 0.12);
    col.set(std::string(g) + "_IP", 20.0 * 0.01);
  }
  col.set("ZOO_Z1", 3.0);
  const std::vector<std::string> n_pools{"NIT_amm", "NIT_nit", "OGM_don", "OGM_pon", "PHY_A_IN", "PHY_B_IN"};
  const std::vector<std::string> p_pools{"PHS_frp", "OGM_dop", "OGM_pop", "PHY_A_IP", "PHY_B_IP"};
  auto total = [&](const std::vector<std::string>& pools, double zoo_ratio) {
    double s = zoo_ratio * col.at("ZOO_Z1");
    for (const auto& n : pools) s += col.at(n);
    return s;
  };
  const double n0 = total(n_pools, 0.15), p0 = total(p_pools, 0.01), z0 = col.at("ZOO_Z1");
  for (int i = 0; i < 300; ++i) col.step(900.0);
  EXPECT_GT(std::abs(col.at("ZOO_Z1") - z0), 0.05 * z0);  // the grazers grew or declined
  const double n1 = total(n_pools, 0.15), p1 = total(p_pools, 0.01);
  EXPECT_NEAR(n1, n0, 1e-11 * n0) << "nitrogen: before " << n0 << ", after " << n1;
  EXPECT_NEAR(p1, p0, 1e-11 * p0) << "phosphorus: before " << p0 << ", after " << p1;
}

}  // namespace

namespace {

// Prey given through nested components, by element and over the records, as a namelist allows.
TEST_F(Zoo, NamelistTableGivesPreyAsNestedComponentsThatAreSortedAndLinked) {
  write("zoo.nml",
        "&zoop_params\n zoop_param%zoop_name = 'Z1', 'Z2', zoop_param%rgrz_zoo = 1.0, 2.0\n"
        " zoop_param%kgrz_zoo = 2*5, zoop_param%theta_resp_zoo = 2*1.06\n"
        " zoop_param%tstd_zoo = 2*25, zoop_param%topt_zoo = 2*27, zoop_param%tmax_zoo = 2*35\n"
        " zoop_param%num_prey = 2, 1\n"
        " zoop_param(1)%prey(2) = 'PHY_A', 0.7\n"
        " zoop_param%prey(1)%zoop_prey = 'OGM_poc', 'ZOO_Z1', zoop_param%prey(1)%pzoo_prey = 0.3, 1.0\n/\n");
  write("bgm.nml", "&bgm_zooplankton\n num_zoops = 2, the_zoops = 1, 2, dbase = 'zoo.nml'\n/\n");
  define({"bgm_zooplankton"});
  const auto& z = zoo();
  ASSERT_EQ(z.num_zoops, 2);
  EXPECT_DOUBLE_EQ(z.groups[1].rgrz_zoo, 2.0 / 86400.0);
  ASSERT_EQ(z.groups[0].num_prey, 2);
  EXPECT_EQ(z.groups[0].prey[0].zoop_prey, "PHY_A");
  EXPECT_EQ(z.groups[0].prey[1].zoop_prey, "OGM_poc");
  EXPECT_EQ(z.zoops[0].id_prey[0], bgm_find_variable("PHY_A"));
  EXPECT_EQ(z.zoops[0].id_phyin[0], bgm_find_variable("PHY_A_IN"));
  EXPECT_EQ(z.groups[1].prey[0].zoop_prey, "ZOO_Z1");
  EXPECT_EQ(z.zoops[1].id_prey[0], bgm_find_variable("ZOO_Z1"));
}

// With no food the grazers do not graze, also with a half-saturation of 0: they respire and
// die at their rates and nothing becomes NaN.
TEST_F(Zoo, NoFoodWithAZeroHalfSaturationMeansNoGrazing) {
  std::string t = zoo_table;
  t.replace(t.find("Kgrz_zoo,5,5,4"), 14, "Kgrz_zoo,5,5,0");
  write("zoo.csv", t);
  write("bgm.nml", "&bgm_zooplankton\n num_zoops = 1, the_zoops = 3, dbase = 'zoo.csv'\n/\n");
  define({"bgm_zooplankton"});
  col.set("PHY_A", 0.0);
  col.set("ZOO_Z3", 2.0);
  col.set("OXY_oxy", 250.0);
  col.fluxes();
  EXPECT_EQ(col.rate("PHY_A"), 0.0);
  EXPECT_EQ(col.at("ZOO_grz"), 0.0);
  const double loss = (0.1 + 0.03) / 86400.0 * 2.0;
  EXPECT_NEAR(col.rate("ZOO_Z3"), -loss, 1e-12 * loss);
}

}  // namespace
