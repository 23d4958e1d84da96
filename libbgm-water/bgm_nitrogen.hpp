// Inorganic nitrogen: ammonium and nitrate, optionally nitrous oxide and nitrite.  Nitrification,
// denitrification, anammox and DNRA in the water, N2O exchange and nitrogen deposition at the
// surface, sediment fluxes at the bed.
#pragma once

#include "libbgm-water/bgm_core.hpp"

namespace bgm_nitrogen {

struct bgm_nitrogen_data_t : bgm_core::bgm_model_data_t {
  int32_t id_nox = 0, id_amm = 0, id_n2o = 0, id_no2 = 0, id_oxy = 0, id_ph = 0, id_temp = 0, id_salt = 0;
  int32_t id_denit_product = 0, id_wind = 0, id_e_depth = 0, id_e_tau = 0, id_e_dens = 0, id_e_rain = 0;
  int32_t id_fsed_amm = -1, id_fsed_nit = -1, id_fsed_n2o = -1, id_fsed_no2 = -1;
  int32_t id_nitrf = 0, id_denit = 0, id_n2op = 0, id_anammox = 0, id_dnra = 0, id_sed_amm = 0, id_sed_nit = 0;
  int32_t id_sed_n2o = 0, id_sed_no2 = 0, id_atm_n2o = 0, id_atm_dep = 0, id_cell_vel = -1;
  double rnitrif = 0, rdenit = 0, rn2o = 0, rdnra = 0, kanammox = 0;  ///< [s-1]
  double knitrif = 0, kdenit = 0, kanmx_nit = 0, kanmx_amm = 0, kdnra_oxy = 0, kpart_ammox = 0, kin_deamm = 0;
  double rno2o2 = 0, rnh4o2 = 0, rnh4no2 = 0;
  double theta_nitrif = 0, theta_denit = 0, theta_sed_amm = 0, theta_sed_nit = 0;
  double fsed_amm = 0, fsed_nit = 0, fsed_n2o = 0, fsed_no2 = 0;  ///< [mmol N m-2 s-1]
  double ksed_amm = 0, ksed_nit = 0, ksed_n2o = 0;
  double atm_din_dd = 0, atm_din_conc = 0, atm_pn_dd = 0, f_dindep_nox = 0, k_sal = 0, s0 = 0, atm_n2o = 0;
  bool use_oxy = false, use_ph = false, use_sed_model_amm = false, use_sed_model_nit = false;
  bool use_sed_model_n2o = false, use_sed_model_no2 = false, simnitrfph = false, simnitrflight = false;
  bool simnitrfsal = false, simdrydeposition = false, simwetdeposition = false;
  int32_t oxy_lim = 0, simn2o = 0, n2o_piston_model = 0, fsed_nit_model = 0, sal_model = 0;

  void define(int32_t namlst) override;
  void calculate_surface(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
};

extern int32_t diag_level;
/// pH factor of nitrification.
double nitrfphfunction(double ph);
/// Salinity factor of nitrification and denitrification.
double nitrfsalfunction(int32_t sal_model, double k_sal, double s0, double salinity);

}  // namespace bgm_nitrogen
