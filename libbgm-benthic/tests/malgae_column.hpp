// Macroalgae group table and namelist pieces shared by the tests of both macroalgae models, and
// a bed column with the environment and pools those tests start from.
#pragma once

#include <array>
#include <string>

#include "bed_column.hpp"

namespace malgae_test {

// Entry 2 keeps fixed nutrient quotas (and a silica content); entry 3 carries internal nitrogen
// and phosphorus pools; 4 is a bed mat, 5 Cladophora, 6 a fixed-quota phosphorus pool.  Rates
// per day.
inline const char* const table =
    "&malgae_data\n"
    " pd(2)%p_name = 'drift', pd(2)%p0 = 1.0, pd(2)%r_growth = 1.0, pd(2)%lightmodel = 1, pd(2)%i_k = 50.0,\n"
    " pd(2)%f_pr = 0.1, pd(2)%r_resp = 0.1, pd(2)%theta_resp = 1.05, pd(2)%k_fres = 0.4, pd(2)%k_fdom = "
    "0.3,\n"
    " pd(2)%simdinuptake = 1, pd(2)%k_n = 1.0, pd(2)%x_ncon = 0.15, pd(2)%k_p = 1.0, pd(2)%x_pcon = 0.01,\n"
    " pd(2)%theta_growth = 1.06, pd(2)%t_std = 20.0, pd(2)%t_opt = 25.0, pd(2)%t_max = 35.0,\n"
    " pd(3)%p_name = 'ulva', pd(3)%p0 = 1.0, pd(3)%r_growth = 0.8, pd(3)%lightmodel = 1, pd(3)%i_k = 20.0,\n"
    " pd(3)%f_pr = 0.05, pd(3)%r_resp = 0.05, pd(3)%theta_resp = 1.08, pd(3)%k_fres = 0.5, pd(3)%k_fdom = "
    "0.5,\n"
    " pd(3)%simdinuptake = 1, pd(3)%simindynamics = 2, pd(3)%k_n = 2.0, pd(3)%x_ncon = 0.12, pd(3)%x_nmin = "
    "0.05,\n"
    " pd(3)%x_nmax = 0.2, pd(3)%r_nuptake = 0.05, pd(3)%simipdynamics = 2, pd(3)%k_p = 0.5, pd(3)%x_pcon = "
    "0.01,\n"
    " pd(3)%x_pmin = 0.004, pd(3)%x_pmax = 0.02, pd(3)%r_puptake = 0.004,\n"
    " pd(3)%theta_growth = 1.06, pd(3)%t_std = 20.0, pd(3)%t_opt = 25.0, pd(3)%t_max = 35.0,\n"
    " pd(4)%p_name = 'mat', pd(4)%p0 = 1.0, pd(4)%p_initial = 200.0, pd(4)%r_growth = 0.6, pd(4)%i_k = "
    "30.0,\n"
    " pd(4)%f_pr = 0.05, pd(4)%r_resp = 0.04, pd(4)%theta_resp = 1.05, pd(4)%k_fres = 0.3, pd(4)%k_fdom = "
    "0.4,\n"
    " pd(4)%simdinuptake = 1, pd(4)%simindynamics = 2, pd(4)%k_n = 2.0, pd(4)%x_ncon = 0.12, pd(4)%x_nmin = "
    "0.05,\n"
    " pd(4)%x_nmax = 0.2, pd(4)%r_nuptake = 0.05, pd(4)%k_p = 0.5, pd(4)%x_pcon = 0.01, pd(4)%xcc = 0.4,\n"
    " pd(4)%theta_growth = 1.06, pd(4)%t_std = 20.0, pd(4)%t_opt = 25.0, pd(4)%t_max = 35.0,\n"
    " pd(5)%p_name = 'cgm', pd(5)%p0 = 1.0, pd(5)%r_growth = 1.0, pd(5)%r_resp = 0.1, pd(5)%xcc = 0.4,\n"
    " pd(5)%x_pcon = 0.01, pd(5)%x_pmin = 0.002, pd(5)%x_ncon = 0.1, pd(5)%k_p = 0.5, pd(5)%r_puptake = "
    "0.01,\n"
    " pd(2)%w_p = -8.64, pd(2)%kephy = 0.01, pd(3)%w_p = -8.64, pd(4)%w_p = -8.64,\n"
    " pd(2)%simsiuptake = 1, pd(2)%x_sicon = 0.2, pd(5)%theta_resp = 1.0,\n"
    " pd(6)%p_name = 'kelp', pd(6)%p0 = 1.0, pd(6)%p_initial = 50.0, pd(6)%simipdynamics = 1,\n"
    " pd(6)%x_pcon = 0.01, pd(6)%x_pmin = 0.004, pd(6)%x_pmax = 0.02\n"
    "/\n";

// The group's members keep their values from one define to the next, so each case names all.
inline const char* const no_targets =
    " n1_uptake_target_variable = '', n2_uptake_target_variable = '', n3_uptake_target_variable = '',\n"
    " n4_uptake_target_variable = '', p1_uptake_target_variable = '', p2_uptake_target_variable = '',\n"
    " c_uptake_target_variable = '', do_uptake_target_variable = '', n_excretion_target_variable = '',\n"
    " p_excretion_target_variable = '', c_excretion_target_variable = '', n_mortality_target_variable = '',\n"
    " p_mortality_target_variable = '', c_mortality_target_variable = '',\n";

inline const char* const all_targets =
    " n1_uptake_target_variable = 'NIT_nit', n2_uptake_target_variable = 'NIT_amm',\n"
    " p1_uptake_target_variable = 'PHS_frp', c_uptake_target_variable = 'CAR_dic',\n"
    " do_uptake_target_variable = 'OXY_oxy', n_excretion_target_variable = 'OGM_don',\n"
    " p_excretion_target_variable = 'OGM_dop', c_excretion_target_variable = 'OGM_doc',\n"
    " n_mortality_target_variable = 'OGM_pon', p_mortality_target_variable = 'OGM_pop',\n"
    " c_mortality_target_variable = 'OGM_poc'";

class MalgaeColumn : public bed_test::BedColumn {
 protected:
  /// Defines model `name` from the group text and the shared table (written as `table_file`),
  /// and sets a sunny, warm, brackish layer 2 m thick.
  bgm_core::bgm_model_data_t* define_malgae(const std::string& name, const std::string& groups,
                                            const std::string& keys,
                                            const std::string& table_file = "malg.nml") {
    write(table_file, table);
    bgm_core::bgm_model_data_t* m = define(name, "&bgm_macroalgae\n " + groups + ", dbase = '" + folder() +
                                                     table_file + "',\n" + keys + "\n/\n");
    if (!m) return nullptr;
    value("temperature") = 25.0;
    value("salinity") = 30.0;
    value("par") = 100.0;
    value("extc_coef") = 0.5;
    value("layer_ht") = 2.0;
    sheet_of("par_sf") = 400.0;
    return m;
  }
  /// Carbon, nitrogen and phosphorus rates summed over the water-column groups "drift" (fixed
  /// quotas) and "ulva" (internal pools) of the model with prefix `pre` and the linked pools:
  /// each 0 when they exchange without loss.
  std::array<double, 3> water_closure(const std::string& pre) {
    const double drift = flux_pel(pre + "drift");
    return {drift + flux_pel(pre + "ulva") + flux_pel("CAR_dic") + flux_pel("OGM_doc") + flux_pel("OGM_poc"),
            drift * 0.15 + flux_pel(pre + "ulva_IN") + flux_pel("NIT_nit") + flux_pel("NIT_amm") +
                flux_pel("OGM_don") + flux_pel("OGM_pon"),
            drift * 0.01 + flux_pel(pre + "ulva_IP") + flux_pel("PHS_frp") + flux_pel("OGM_dop") +
                flux_pel("OGM_pop")};
  }
  /// The same over the bed mat "mat" (internal nitrogen, fixed phosphorus quota).
  std::array<double, 3> bed_closure(const std::string& pre) {
    const double mat = flux_ben(pre + "mat_ben");
    return {mat + flux_pel("CAR_dic") + flux_pel("OGM_doc") + flux_pel("OGM_poc"),
            flux_ben(pre + "mat_IN_ben") + flux_pel("NIT_nit") + flux_pel("NIT_amm") + flux_pel("OGM_don") +
                flux_pel("OGM_pon"),
            mat * 0.01 + flux_pel("PHS_frp") + flux_pel("OGM_dop") + flux_pel("OGM_pop")};
  }
  void set_pools(double nit, double amm, double frp, double dic) {
    value("NIT_nit") = nit;
    value("NIT_amm") = amm;
    value("PHS_frp") = frp;
    value("CAR_dic") = dic;
  }
};

}  // namespace malgae_test
