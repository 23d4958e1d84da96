// Macroalgae: groups of algal biomass held in the water column (drifting or floating) that grow
// under light, temperature and nutrient limitation, respire and exude, and exchange carbon,
// nitrogen, phosphorus and oxygen with the pools of other models.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "libbgm-benthic/bgm_macroalgae_common.hpp"
#include "libbgm-water/bgm_bio_utils.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_phytoplankton.hpp"

namespace bgm_macroalgae {

constexpr int32_t max_groups = 256;
constexpr int32_t max_zones = 1000;

// Process-wide settings of this model, shared by its instances.
extern int32_t diag_level;
extern bool extra_diag;
extern double dtlim;  ///< limiting time of the removal guards [s]

struct bgm_macroalgae_data_t : bgm_macroalgae_common::malgae_slots<bgm_macroalgae_data_t> {
  std::vector<int32_t> id_p, id_pben, id_in, id_inben, id_ip, id_ipben, id_rho, id_vvel;
  std::vector<int32_t> id_n2p, id_c2n, id_c2p, id_n2p_ben, id_c2n_ben, id_c2p_ben;
  std::vector<int32_t> id_ft, id_fi, id_fnit, id_fpho, id_fsal;
  std::vector<int32_t> id_ft_ben, id_fi_ben, id_fnit_ben, id_fpho_ben, id_fsal_ben;
  int32_t id_pexr = 0, id_pmor = 0;
  std::array<int32_t, 2> id_pupttarget{};
  int32_t id_nexr = 0, id_nmor = 0;
  std::array<int32_t, 4> id_nupttarget{};
  int32_t id_cexr = 0, id_cmor = 0, id_cupttarget = 0;
  int32_t id_siexctarget = 0, id_simorttarget = 0, id_siupttarget = 0;
  int32_t id_doupttarget = 0;
  int32_t id_par = 0, id_tem = 0, id_sal = 0, id_dz = 0, id_extc = 0, id_i_0 = 0, id_dens = 0, id_taub = 0;
  int32_t id_sedzone = 0;
  int32_t id_tmalg = 0, id_tin = 0, id_tip = 0, id_mag_ben = 0, id_min_ben = 0, id_mip_ben = 0;
  int32_t id_gpp = 0, id_pup = 0, id_nup = 0, id_nmp = 0;
  int32_t id_gpp_ben = 0, id_rsp_ben = 0, id_pup_ben = 0, id_nup_ben = 0, id_nmp_ben = 0, id_slg_ben = 0;
  int32_t id_mhsi = 0, id_slough_trig = 0, id_tem_avg = 0, id_par_avg = 0, id_tau_avg = 0;
  int32_t id_dextc = 0, id_dpar = 0, id_dhgt = 0;

  int32_t num_malgae = 0;
  std::vector<bgm_bio_utils::phyto_data_t> malgs;  ///< group g at [g - 1]
  int32_t nnup = 0, npup = 0;
  bool do_puptake = false, do_nuptake = false, do_cuptake = false, do_douptake = false;
  bool do_pmort = false, do_nmort = false, do_cmort = false;
  bool do_pexc = false, do_nexc = false, do_cexc = false;
  bool do_n2uptake = false;         ///< ammonium preference in the nitrogen uptake
  double min_rho = 0, max_rho = 0;  ///< bounds of the cell density [kg m-3]
  int32_t simmalghsi = 0, simsloughing = 0, simcgm = 0, n_zones = 0;
  double slough_stress = 0;  ///< bottom stress above which benthic biomass sloughs [N m-2]
  std::vector<double> active_zones;
  bool simmalgfeedback = false;

  void define(int32_t namlst) override;
  static bgm_macroalgae_common::module_state state();  ///< the module variables

  /// Growth [s-1], respiration [s-1], phosphorus and nitrogen uptake coefficients [s-1] and the
  /// N and P content [mmol m-2] of the attached Cladophora group `cgm`; advances its running
  /// averages and slough trigger.
  void cgm_calculate_benthic_cladophora(bgm_core::column_list& column, int32_t layer_idx, int32_t cgm,
                                        double& pf, double& rf, double& pu, double& nu, double& mag_in,
                                        double& mag_ip);
  /// Sloughing rate `hf` [s-1] of group `cgm` from the stress average and the slough trigger.
  void cgm_slough_cladophora(bgm_core::column_list& column, int32_t layer_idx, int32_t cgm,
                             double slough_rate, double& hf);
  void bgm_macroalgae_load_params(const std::string& dbase, int32_t count, std::span<const int32_t> list,
                                  std::span<const int32_t> settling, std::span<const double> resuspension,
                                  std::span<const double> tau_0);
};

/// Fills the 256-record table from a CSV table (group of column c into record c); 0, or -1 when
/// the file cannot be opened.
int32_t load_csv(const std::string& dbase, std::vector<bgm_phytoplankton::phyto_param_t>& pd);

}  // namespace bgm_macroalgae
