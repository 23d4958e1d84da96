// Pathogens: groups of free, attached and dead organisms [orgs m-3] that die in the dark, are
// inactivated by light, attach to the model's own suspended-solids classes and settle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_pathogens {

/// One group of the parameter table; rates per day in the table, per second in a model record.
struct pathogen_param_t {
  std::string p_name;
  double coef_grwth_umax = 0, coef_grwth_tmin = 0, coef_grwth_tmax = 0, coef_grwth_t1 = 0, coef_grwth_t2 = 0;
  double coef_grwth_kdoc = 0, coef_grwth_ic = 0;
  double coef_mort_kd20 = 0;  ///< dark mortality at 20 degC [s-1]
  double coef_mort_theta = 0, coef_mort_c_sm = 0, coef_mort_alpha = 0, coef_mort_beta = 0;
  double coef_mort_c_phm = 0, coef_mort_k_phm = 0, coef_mort_delta_m = 0, coef_mort_fdoc = 0;
  double coef_light_kb_vis = 0, coef_light_kb_uva = 0, coef_light_kb_uvb = 0;
  double coef_light_csb_vis = 0, coef_light_csb_uva = 0, coef_light_csb_uvb = 0;
  double coef_light_kdob_vis = 0, coef_light_kdob_uva = 0, coef_light_kdob_uvb = 0;
  double coef_light_cphb_vis = 0, coef_light_cphb_uva = 0, coef_light_cphb_uvb = 0;
  double coef_light_kphb_vis = 0, coef_light_kphb_uva = 0, coef_light_kphb_uvb = 0;
  double coef_light_delb_vis = 0, coef_light_delb_uva = 0, coef_light_delb_uvb = 0;
  double coef_pred_kp20 = 0, coef_pred_theta_p = 0;
  double coef_sett_fa = 0;      ///< attached fraction [nondim]
  double coef_sett_w_path = 0;  ///< settling velocity [m s-1], negative downward
  double coef_resus_epsilonp = 0, coef_resus_taup_0 = 0;
};

struct bgm_pathogens_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_pf, id_pd, id_pa, id_ps, id_ss;
  std::vector<int32_t> id_growth, id_mortality, id_sunlight, id_grazing, id_total;
  int32_t id_oxy = 0, id_ph = 0, id_doc = 0, id_tss = 0;
  int32_t id_tem = 0, id_sal = 0, id_par = 0, id_nir = 0, id_uva = 0, id_uvb = 0, id_i_0 = 0;
  int32_t resuspension = 0, id_epsilon = 0, id_taub = 0;
  int32_t num_pathogens = 0;
  std::vector<pathogen_param_t> pathogens;
  int32_t num_ss = 0;
  double tau_0_min = 0, ktau_0 = 0;
  std::vector<double> epsilon, tau_0;  ///< per class: resuspension rate, critical stress [N m-2]
  std::vector<double> tau_r, ke_ss, epsilonp, taup_0;
  std::vector<double> ss_set;  ///< per class settling velocity [m s-1]
  std::vector<double> ss_tau;
  std::vector<double> ss_ke;  ///< per class light extinction [m-1 per g m-3]
  bool sim_sedorgs = false;
  double att_ts = 0;  ///< attachment rate [s-1]

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;
  void light_extinction(bgm_core::column_list& column, int32_t layer_idx, double& extinction) override;

  void bgm_pathogens_load_params(const std::string& dbase, int32_t count, const std::vector<int32_t>& list);
};

extern int32_t diag_level;
extern bool extra_diag;

/// The components of a table record in declaration order, for the namelist form of the table.
const bgm_nml::record_layout& table_layout();

/// Reads a CSV group table into `pd` (256 records): 0 when read, -1 when it does not open.
int32_t load_csv(const std::string& dbase, std::vector<pathogen_param_t>& pd);

}  // namespace bgm_pathogens
