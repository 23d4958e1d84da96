// Passive tracers with a first-order rate, settling, a constant sediment flux and bed
// resuspension, and an optional age (retention-time) variable.
#pragma once

#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_tracer {

struct bgm_tracer_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_trc, id_sfss, id_trc_vvel;  ///< per tracer, index k at [k - 1]
  int32_t id_age = -1, id_l_bot = 0, id_tau_0 = 0, id_epsilon = 0, id_resus = 0, id_temp = 0, id_taub = 0;
  int32_t id_salt = 0, id_rho = 0, id_d_taub = 0, id_e_sedzone = 0;
  int32_t num_tracers = 0;
  int32_t resuspension = 0;  ///< 0 none, 2 dynamic threshold, other positive values fixed threshold
  int32_t settling = 0;      ///< 0 none, 2 adjusted constant, 3 Stokes, other values constant
  std::vector<double> decay;   ///< [s-1]
  std::vector<double> fsed;    ///< [g m-2 s-1]
  std::vector<double> ke_ss;   ///< [m2 g-1]
  std::vector<double> w_ss;    ///< [m s-1]
  std::vector<double> rho_ss;  ///< [kg m-3]
  std::vector<double> d_ss;    ///< [m]
  std::vector<double> fs;      ///< [-]
  std::vector<double> tau_0;   ///< [N m-2]
  double epsilon = 0, ktau_0 = 0, tau_r = 0;

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void light_extinction(bgm_core::column_list& column, int32_t layer_idx, double& extinction) override;
  void mobility(bgm_core::column_list& column, int32_t layer_idx, bgm_core::col_view mobility) override;
};

/// Name of tracer i: "tr" and the character of code 48 + i.
std::string tracer_name(int32_t i);

}  // namespace bgm_tracer
