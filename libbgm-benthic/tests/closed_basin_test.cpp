// A closed basin with every group that trades nutrients: the chemistry models, organic matter,
// a dynamic-quota and a fixed-quota diatom group of phytoplankton, a grazer of both and of
// detritus, and macroalgae in the water (fixed and internal quotas) and on the bed.  With every
// sink set to 0, thirty days of day and night keep the basin's nitrogen, phosphorus, carbon and
// silica.
#include <array>
#include <cmath>
#include <string>

#include "libbgm-water/tests/column_stub.hpp"
#include "malgae_column.hpp"

namespace {

// A: dynamic N and P quotas.  B: a diatom with fixed quotas that takes up silica.
const char* const phyto_table =
    "name,A,B\n"
    "p0,0.01,0.01\nXcc,40,40\nR_growth,1.5,2.0\nfT_Method,0,0\ntheta_growth,1.06,1.06\n"
    "T_std,-20,-20\nT_opt,-25,-25\nT_max,-35,-35\nlightModel,1,3\nI_K,50,100\nI_S,100,100\n"
    "KePHY,0.01,0.02\nR_resp,0.12,0.12\ntheta_resp,1.08,1.08\nk_fres,0.6,0.6\nk_fdom,0.4,0.4\n"
    "f_pr,0.05,0.05\nsimDINUptake,1,1\nsimINDynamics,2,0\nX_ncon,0.15,0.15\nX_nmin,0.05,0.05\n"
    "X_nmax,0.2,0.2\nR_nuptake,0.1,0.1\nK_N,1,1\nsimIPDynamics,2,0\nX_pcon,0.01,0.01\n"
    "X_pmin,0.002,0.002\nX_pmax,0.02,0.02\nR_puptake,0.01,0.01\nK_P,0.1,0.1\n"
    "simSiUptake,0,1\nSi_0,0,0\nK_Si,0.01,0.01\nX_sicon,0.1,0.1\n";

// One grazer of both groups and of particulate organic carbon; no faeces reach the bed.
const char* const zoo_table =
    "name,Z\n"
    "zoop_initial,1\nmin_zoo,0.01\nRgrz_zoo,1.0\nfassim_zoo,0.7\nKgrz_zoo,5\ntheta_grz_zoo,1.06\n"
    "Rresp_zoo,0.08\nRmort_zoo,0.03\nffecal_zoo,0.3\nfexcr_zoo,0.4\nffecal_sed,0\ntheta_resp_zoo,1.06\n"
    "Tstd_zoo,25\nTopt_zoo,27\nTmax_zoo,35\nSmin_zoo,0\nSmax_zoo,40\nSint_zoo,1\nINC_zoo,0.15\n"
    "IPC_zoo,0.01\nDOmin_zoo,0\nCmin_grz_zoo,0.2\nnum_prey,3\n"
    "prey(1)%zoop_prey,PHY_A\nprey(1)%Pzoo_prey,0.4\nprey(2)%zoop_prey,PHY_B\nprey(2)%Pzoo_prey,0.4\n"
    "prey(3)%zoop_prey,OGM_poc\nprey(3)%Pzoo_prey,0.2\n";

class ClosedBasin : public column_stub::ModelColumn {};

TEST_F(ClosedBasin, EveryGroupKeepsNitrogenPhosphorusCarbonAndSilicaOverThirtyDays) {
  write("phy.csv", phyto_table);
  write("zoo.csv", zoo_table);
  write("malg.nml", malgae_test::table);
  write("bgm.nml",
        column_stub::closed_chemistry(200.0, 2.0) +
        "&bgm_zooplankton\n num_zoops = 1, the_zoops = 1, dbase = 'zoo.csv',\n"
        "  dn_target_variable = 'OGM_don', pn_target_variable = 'OGM_pon', dp_target_variable = 'OGM_dop',\n"
        "  pp_target_variable = 'OGM_pop', dc_target_variable = 'OGM_doc', pc_target_variable = 'OGM_poc'\n/\n"
        "&bgm_macroalgae\n num_malgae = 3, the_malgae = 2, 3, 4, settling = 0, 0, 5, n_zones = 1,\n"
        "  active_zones = 3, simsloughing = 0, dtlim = 3600, dbase = 'malg.nml',\n" +
            std::string(malgae_test::all_targets) + "\n/\n");
  define({"bgm_oxygen", "bgm_carbon", "bgm_silica", "bgm_nitrogen", "bgm_phosphorus", "bgm_organic_matter",
          "bgm_phytoplankton", "bgm_zooplankton", "bgm_macroalgae"});
  const double h = 2.0;  // the layer's depth: a sheet holds h times a concentration's mass
  col.set("layer_ht", h);
  col.set("salinity", 30.0);
  col.set("extc_coef", 0.3);
  col.set("sed_zone", 3.0);
  col.set("taub", 0.01);
  col.set("OXY_oxy", 300.0);
  col.set("NIT_nit", 8.0);
  col.set("NIT_amm", 2.0);
  col.set("PHS_frp", 0.5);
  for (const char* n : {"OGM_don", "OGM_pon", "OGM_doc", "OGM_poc", "OGM_dop", "OGM_pop"}) col.set(n, 0.0);
  col.set("PHY_A", 20.0);
  col.set("PHY_A_IN", 20.0 * 0.05);  // at its floor
  col.set("PHY_A_IP", 20.0 * 0.01);
  col.set("PHY_B", 20.0);
  col.set("ZOO_Z", 3.0);
  col.set("MAG_drift", 10.0);
  col.set("MAG_ulva", 10.0);
  col.set("MAG_ulva_IN", 10.0 * 0.05);  // at its floor
  col.set("MAG_ulva_IP", 10.0 * 0.01);
  col.set("MAG_mat_ben", 200.0);
  col.set("MAG_mat_IN_ben", 200.0 * 0.05);  // at its floor
  // Fixed quotas: B's N, P and Si, the grazer's N and P, the drift's N and P, the mat's P (in the
  // water, where the bed group has its drifting share, and on the bed).
  auto sheet = [&](const char* name) { return col.sheet[size_t(col.id(name) - 1)]; };
  auto totals = [&] {
    const double b = col.at("PHY_B"), z = col.at("ZOO_Z"), drift = col.at("MAG_drift"), m = col.at("MAG_mat");
    const double mat = sheet("MAG_mat_ben"), mat_n = sheet("MAG_mat_IN_ben");
    const double n = col.at("NIT_amm") + col.at("NIT_nit") + col.at("OGM_don") + col.at("OGM_pon") +
                     col.at("PHY_A_IN") + 0.15 * b + 0.15 * z + 0.15 * drift + col.at("MAG_ulva_IN") +
                     col.at("MAG_mat_IN");
    const double p = col.at("PHS_frp") + col.at("OGM_dop") + col.at("OGM_pop") + col.at("PHY_A_IP") + 0.01 * b +
                     0.01 * z + 0.01 * drift + col.at("MAG_ulva_IP") + 0.01 * m;
    const double c = col.at("CAR_dic") + col.at("CAR_ch4") + col.at("OGM_doc") + col.at("OGM_poc") +
                     col.at("PHY_A") + b + z + drift + col.at("MAG_ulva") + m;
    return std::array<double, 4>{h * n + mat_n, h * p + 0.01 * mat, h * c + mat, h * (col.at("SIL_rsi") + 0.1 * b)};
  };
  const std::array<double, 4> e0 = totals();
  const double z0 = col.at("ZOO_Z"), b0 = col.at("PHY_B"), ulva0 = col.at("MAG_ulva"), mat0 = sheet("MAG_mat_ben");
  // No pool or group is ever taken below 0: each gives at most what it holds over its guard time.
  double lowest = 0.0;
  std::string lowest_name;
  for (int step = 0; step < 30 * 96; ++step) {
    const bool day = step % 96 < 48;
    col.set("par", day ? 150.0 : 0.0);
    col.set("par_sf", day ? 300.0 : 0.0);
    col.step(900.0);
    for (int32_t i = 1; i <= bgm_core::n_bgm_vars; ++i) {
      bgm_core::bgm_variable_t* v = nullptr;
      bgm_core::bgm_get_var(i, v);
      const double x = v->sheet ? col.sheet[size_t(i - 1)] : col.cell[size_t(i - 1)][0];
      if (!v->diag && !v->extern_ && x < lowest) {
        lowest = x;
        lowest_name = v->name;
      }
    }
  }
  EXPECT_EQ(lowest, 0.0) << lowest_name;
  // Every group moved: the grazer, the diatoms and the algae grew or declined.
  for (const auto& [name, start] : {std::pair{"ZOO_Z", z0}, std::pair{"PHY_B", b0}, std::pair{"MAG_ulva", ulva0}})
    EXPECT_GT(std::abs(col.at(name) - start), 0.05 * start) << name;
  EXPECT_GT(std::abs(sheet("MAG_mat_ben") - mat0), 0.05 * mat0);
  const std::array<double, 4> e1 = totals();
  const char* const element[] = {"nitrogen", "phosphorus", "carbon", "silica"};
  for (size_t e = 0; e < 4; ++e)
    EXPECT_NEAR(e1[e], e0[e], 1e-9 * e0[e]) << element[e] << ": before " << e0[e] << ", after " << e1[e];
}

}  // namespace
