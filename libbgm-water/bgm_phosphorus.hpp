// Phosphate: dissolved (FRP) and, optionally, adsorbed to particles by an isotherm, with the
// adsorbed form settling; atmospheric deposition at the surface and a sediment flux at the bed.
#pragma once

#include "libbgm-water/bgm_core.hpp"

namespace bgm_phosphorus {

struct bgm_phosphorus_data_t : bgm_core::bgm_model_data_t {
  int32_t id_frp = 0, id_frpads = -1, id_oxy = 0, id_tss = 0, id_ph = 0, id_fsed_frp = 0;
  int32_t id_e_temp = 0, id_e_salt = 0, id_e_rain = 0, id_tssext = 0, id_dz = 0, id_sed_frp = 0;
  int32_t id_frpads_vvel = -1, id_atm_dep = 0, id_frpads_set = 0, id_frp_srp = 0, id_frpads_res = 0;
  double fsed_frp = 0;    ///< [mmol P m-2 s-1]
  double ksed_frp = 0, theta_sed_frp = 0;
  double atm_pip_dd = 0;  ///< [mmol P m-2 s-1]
  double atm_frp_conc = 0;  ///< [mmol P m-3]
  double kpo4p = 0, kadsratio = 0, qmax = 0, theta_kpo4 = 0, k_sal = 0;
  double w_po4ads = 0;  ///< [m s-1]
  bool simdrydeposition = false, simwetdeposition = false, ben_use_oxy = false, ben_use_bgmsed = false;
  int32_t po4adsorptionmodel = 0;
  bool simpo4adsorption = false, ads_use_ph = false, ads_use_external_tss = false;

  void define(int32_t namlst) override;
  void calculate_surface(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void equilibrate(bgm_core::column_list& column, int32_t layer_idx) override;
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;
};

extern int32_t diag_level;
/// Temperature (reference 45 degC) and salinity factor of the adsorption constant.
double kpo4p_ft_fsal(double theta_kpo4, double k_sal, double salinity, double temp);

}  // namespace bgm_phosphorus
