// Phytoplankton: any number of groups in carbon units, each with optional internal nitrogen,
// internal phosphorus and cell-density variables; light-, temperature-, nutrient- and
// salinity-limited growth, metabolic losses to organic matter, vertical movement, light
// extinction, and an optional microphytobenthos biomass on the bed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libbgm-water/bgm_bio_utils.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_phytoplankton {

/// One group of the parameter table as the file gives it; rates per day.
struct phyto_param_t {
  std::string p_name;
  double p_initial = 0, p0 = 0;
  double w_p = 0;  ///< [m d-1], negative downward
  double xcc = 0, r_growth = 0;
  int32_t ft_method = 0;
  double theta_growth = 0, t_std = 0, t_opt = 0, t_max = 0;
  int32_t lightmodel = 0;
  double i_k = 0, i_s = 0;  ///< [W m-2]
  double kephy = 0, f_pr = 0, r_resp = 0, theta_resp = 0, k_fres = 0, k_fdom = 0;
  int32_t saltol = 0;
  double s_bep = 0, s_maxsp = 0, s_opt = 0;
  int32_t simdinuptake = 0, simdonuptake = 0, simnfixation = 0, simindynamics = 0;
  double n_o = 0, k_n = 0, x_ncon = 0, x_nmin = 0, x_nmax = 0, r_nuptake = 0, k_nfix = 0, r_nfix = 0;
  int32_t simdipuptake = 0, simipdynamics = 0;
  double p_0 = 0, k_p = 0, x_pcon = 0, x_pmin = 0, x_pmax = 0, r_puptake = 0;
  int32_t simsiuptake = 0;
  double si_0 = 0, k_si = 0, x_sicon = 0;
  double c1 = 0, c3 = 0;  ///< density gain in light and loss [kg m-3 s-1]
  double f1 = 0, f2 = 0;  ///< quota thresholds as fractions of x_nmax
  double d_phy = 0;       ///< cell diameter [m]
};

struct bgm_phytoplankton_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_p, id_in, id_ip, id_rho, id_ntop;
  std::vector<int32_t> id_vvel, id_ft, id_fi, id_fnit, id_fpho, id_fsil, id_fsal;
  std::vector<int32_t> id_phygppc, id_phyrspc, id_phyexcc, id_phymorc, id_physedc;
  std::vector<int32_t> id_phygppn, id_phyrspn, id_phyexcn, id_phymorn, id_physedn;
  std::vector<int32_t> id_phygppp, id_phyrspp, id_phyexcp, id_phymorp, id_physedp;
  int32_t id_pexctarget = 0, id_pmorttarget = 0, id_pupttarget[2] = {0, 0};
  int32_t id_nexctarget = 0, id_nmorttarget = 0, id_nupttarget[4] = {0, 0, 0, 0};
  int32_t id_cexctarget = 0, id_cmorttarget = 0, id_cupttarget = 0;
  int32_t id_siexctarget = 0, id_simorttarget = 0, id_siupttarget = 0;
  int32_t id_doupttarget = 0, id_l_resus = 0, id_psed_phy = 0;
  int32_t id_par = 0, id_i_0 = 0, id_extc = 0, id_sedzone = 0, id_tem = 0, id_sal = 0, id_dz = 0, id_dens = 0;
  int32_t id_gpp = 0, id_ncp = 0, id_ppr = 0, id_npr = 0, id_dpar = 0, id_tphy = 0, id_chl = 0, id_tin = 0,
          id_tip = 0;
  int32_t id_mpb = 0, id_d_mpb = 0, id_d_bpp = 0, id_d_bcp = 0, id_d_mpbv = 0, id_d_res = 0;
  int32_t id_nup1 = 0, id_nup2 = 0, id_nup3 = 0, id_nup4 = 0, id_pup = 0, id_cup = 0;
  int32_t num_phytos = 0;
  std::vector<bgm_bio_utils::phyto_data_t> phytos;
  bool do_puptake = false, do_nuptake = false, do_cuptake = false, do_siuptake = false, do_douptake = false;
  bool do_n2uptake = false;
  bool do_pmort = false, do_nmort = false, do_cmort = false, do_simort = false;
  bool do_pexc = false, do_nexc = false, do_cexc = false, do_siexc = false;
  int32_t do_mpb = 0, n_zones = 0;
  double r_mpbg = 0, r_mpbr = 0;  ///< [s-1]
  double i_kmpb = 0;              ///< [W m-2]
  double mpb_max = 0;             ///< [mmol C m-2]
  double theta_mpb_growth = 0, theta_mpb_resp = 0;
  int32_t nnup = 0, npup = 0;
  double dic_per_n = 0;
  double min_rho = 0, max_rho = 0;  ///< [kg m-3]
  std::vector<double> resuspension, active_zones;

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void light_extinction(bgm_core::column_list& column, int32_t layer_idx, double& extinction) override;
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;

  /// Reads the table `dbase` and builds the groups named by `list` (table positions, 1-based),
  /// registering each group's variables and diagnostics.
  void bgm_phytoplankton_load_params(const std::string& dbase, int32_t count, const std::vector<int32_t>& list,
                                     const std::vector<int32_t>& settling, const std::vector<double>& resus);
};

extern int32_t diag_level;
extern bool extra_diag;
extern double dtlim;  ///< [s] time over which uptake and losses may not empty a pool

/// Reads a CSV group table into `pd` (256 records): 0 when read, non-zero when the file does not
/// open as a table.
int32_t load_csv(const std::string& dbase, std::vector<phyto_param_t>& pd);

/// The components of a table record in declaration order, for the namelist form of the table.
const bgm_nml::record_layout& table_layout();

/// The working group record of a table record, rates per second.
bgm_bio_utils::phyto_data_t working_record(const phyto_param_t& t);

}  // namespace bgm_phytoplankton
