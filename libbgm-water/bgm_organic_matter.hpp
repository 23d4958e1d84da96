// Organic matter: dissolved and particulate organic carbon, nitrogen and phosphorus, optional
// refractory and coarse pools and sediment pools.  Hydrolysis, mineralisation over a cascade of
// electron acceptors, coarse breakdown, photolysis, light extinction, settling and the exchange
// with the sediment.
#pragma once

#include "libbgm-water/bgm_core.hpp"

namespace bgm_organic_matter {

// Holds the settings, variable ids and switches of the organic matter model and overrides the
// hooks of the base model. define has to run first, because it sets the ids and converts the rates
// that the other methods use unchecked. mobility prepares settling velocities and the
// sedimentation diagnostics, and calculate_benthic reads those diagnostics to close the exchange
// with the bed. calculate handles the processes within the water, and light_extinction reports the
// shading they cause.
struct bgm_organic_matter_data_t : bgm_core::bgm_model_data_t {
  // An id of 0 means not registered or not linked; the code tests for values above 0.
  int32_t id_poc = 0, id_doc = 0, id_pon = 0, id_don = 0, id_pop = 0, id_dop = 0;
  // Set only with simrpools, so every access has to be guarded by that flag.
  int32_t id_docr = 0, id_donr = 0, id_dopr = 0, id_cpom = 0;
  // Set only when simsedimentom is at least 1.
  int32_t id_sed_pon = 0, id_sed_don = 0, id_sed_pop = 0, id_sed_dop = 0, id_sed_poc = 0, id_sed_doc = 0;
  int32_t id_oxy = 0, id_dic = 0, id_nit = 0, id_no2 = 0, id_n2o = 0, id_amm = 0, id_frp = 0, id_fe = 0, id_ch4 = 0;
  int32_t id_so4 = 0;
  int32_t id_temp = 0, id_salt = 0, id_vis = 0, id_uva = 0, id_uvb = 0, id_extc = 0, id_rho = 0, id_dz = 0;
  int32_t id_psed_poc = 0, id_psed_pon = 0, id_psed_pop = 0, id_psed_cpom = 0;
  int32_t id_fsed_pon = 0, id_fsed_don = 0, id_fsed_pop = 0, id_fsed_dop = 0, id_fsed_poc = 0, id_fsed_doc = 0;
  int32_t id_pon_miner = 0, id_don_miner = 0, id_pop_miner = 0, id_dop_miner = 0, id_poc_miner = 0;
  int32_t id_doc_miner = 0;
  int32_t id_swi_pon = 0, id_swi_don = 0, id_swi_pon_r = 0, id_swi_pop = 0, id_swi_dop = 0, id_swi_pop_r = 0;
  int32_t id_swi_poc = 0, id_swi_doc = 0, id_swi_poc_r = 0;
  int32_t id_docr_miner = 0, id_donr_miner = 0, id_dopr_miner = 0, id_cpom_bdown = 0;
  int32_t id_sed_toc = 0, id_sed_ton = 0, id_sed_top = 0, id_sedomfr = 0, id_l_resus = 0;
  int32_t id_denit = 0, id_anaerobic = 0, id_pom_vvel = 0, id_cpom_vvel = 0, id_bod = 0, id_cdom = 0;
  int32_t id_photolysis = 0;
  // These are modes, not plain switches. Settling 0 is off, 2 scales the given speed by viscosity
  // and density, 3 computes it from size and density, and other values use it as given.
  int32_t resuspension = 0, settling = 0, simdenitrification = 0, simfereduction = 0, simso4reduction = 0;
  int32_t simmethanogenesis = 0, simsedimentom = 0;
  bool simrpools = false, simphotolysis = false;
  bool use_oxy = false, use_amm = false, use_frp = false, use_dic = false, use_nit = false, use_no2 = false;
  bool use_n2o = false, use_fe3 = false, use_ch4 = false, use_so4 = false;
  bool use_fsed_link_don = false, use_fsed_link_dop = false, use_fsed_link_doc = false;
  bool use_fsed_link_pon = false, use_fsed_link_pop = false, use_fsed_link_poc = false;
  // False means the sedimentation diagnostic is the model's own and mobility fills it.
  bool use_psed_link_pon = false, use_psed_link_pop = false, use_psed_link_poc = false;
  // Rate constants are per second once define has run, although the settings give them per day.
  double rpoc_hydrol = 0, rpon_hydrol = 0, rpop_hydrol = 0, rdom_minerl = 0, theta_hydrol = 0, theta_minerl = 0;
  double kpom_hydrol = 0, kdom_minerl = 0, f_an = 0, rdomr_minerl = 0, rcpom_bdown = 0, x_cpom_n = 0, x_cpom_p = 0;
  double kin_denitrat = 0, kin_denitrit = 0, kin_denitrous = 0, klim_denitrous = 0, klim_denitrit = 0;
  double kpart_denitrit = 0, k_nit = 0, k_so4 = 0, k_fe = 0, kedom = 0, kepom = 0, kedomr = 0, kecpom = 0;
  // Share of the photolysed refractory matter that becomes labile dissolved matter; the remainder
  // goes to the inorganic products.
  double photo_fmin = 0;
  double w_pom = 0, d_pom = 0, rho_pom = 0, w_cpom = 0, d_cpom = 0, rho_cpom = 0;  ///< [m s-1], [m], [kg m-3]
  double sedimentomfrac = 0, xsc = 0, xsn = 0, xsp = 0, ksed_dom = 0, theta_sed_dom = 0;
  double fsed_doc = 0, fsed_don = 0, fsed_dop = 0;  ///< [mmol m-2 s-1]

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void light_extinction(bgm_core::column_list& column, int32_t layer_idx, double& extinction) override;
  // Speeds are negative downwards and in metres per second.
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;
};

// Shared by both source files of the model and by all instances, so a later define changes it for
// earlier ones too.
extern int32_t diag_level;
extern bool extra_diag;
extern double c;  ///< photolysis yield coefficient

double fpoc_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp);
double fpon_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp);
double fpop_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp);
double fdoc_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp);
double fdon_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp);
double fdop_miner(bool use_oxy, double r, double k, double theta, double oxy, double temp);
double r_dom(double r, double k, double f, double theta, double oxy, double temp);
/// Photolysis rate of one light band (1 visible, 2 UV-A, 3 UV-B).
double photo(double q, double a, int32_t band);

}  // namespace bgm_organic_matter
