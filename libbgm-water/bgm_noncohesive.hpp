// Non-cohesive suspended sediment in up to 100 size classes: settling, a first-order term, light
// extinction, a constant bed flux and stress-driven resuspension, with optional bed masses.
#pragma once

#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_noncohesive {

struct bgm_noncohesive_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_ss, id_ss_vvel, id_ss_sed, id_sfss, id_ss_set;  ///< per class, class i at [i - 1]
  int32_t id_l_bot = 0, id_tau_0 = 0, id_epsilon = 0, id_resus = 0, id_set = 0;
  int32_t id_e_temp = 0, id_e_taub = 0, id_e_salt = 0, id_e_rho = 0, id_e_sedzone = 0;
  int32_t id_sed = 0, id_swi_dz = 0, id_ss_swi = 0, id_d_taub = 0;
  int32_t num_ss = 0, resuspension = 0, settling = 0;
  bool simsedimentmass = false;
  std::vector<double> decay, ke_ss, w_ss, rho_ss, d_ss, fs, tau_0, fsed;  ///< w_ss [m s-1]
  double epsilon = 0, ktau_0 = 0, tau_r = 0, sed_porosity = 0;

  void define(int32_t namlst) override;
  void initialize_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void light_extinction(bgm_core::column_list& column, int32_t layer_idx, double& extinction) override;
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;
};

/// Bed depth of the initial bed masses [m].
constexpr double sed_depth = 1.0;
/// Name of class i: the stem and the character of code 48 + i.
std::string class_name(const char* stem, int32_t i);

}  // namespace bgm_noncohesive
