// Rooted aquatic plants: groups of biomass per square metre of bed that grow under the light
// reaching the bed, respire, die back when exposed (or keep growing in air, by growth form),
// and add drag to the flow through their above-ground part.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_macrophyte {

/// One group; rates per day in the table, per second once loaded.
struct macrophyte_params_t {
  int32_t growthform = 0;  ///< 1 grows only under water, 2 also in air
  std::string m_name;
  double m0 = 0;        ///< initial biomass [mmol C m-2]
  double r_growth = 0;  ///< maximum growth [s-1]
  int32_t ft_method = 0;
  double theta_growth = 0, t_std = 0, t_opt = 0, t_max = 0;
  int32_t lightmodel = 0;
  double i_k = 0, i_s = 0;  ///< [W m-2]
  double kemac = 0, f_pr = 0;
  double r_resp = 0;  ///< respiration at 20 degC [s-1]
  double theta_resp = 0;
  int32_t saltol = 0;
  double s_bep = 0, s_maxsp = 0, s_opt = 0;
  double k_cd = 0;     ///< drag coefficient of above-ground biomass
  double f_bg = 0;     ///< below-ground fraction
  double k_omega = 0;  ///< leaf area per above-ground biomass
  double xcc = 0, k_n = 0, x_ncon = 0, k_p = 0, x_pcon = 0;
};

constexpr int32_t max_table = 256;

struct bgm_macrophyte_data_t : bgm_core::bgm_model_data_t {
  std::vector<int32_t> id_mphy;
  int32_t id_par = 0, id_tem = 0, id_sal = 0, id_dz = 0, id_extc = 0, id_i_0 = 0;
  int32_t id_diag_par = 0, id_gpp = 0, id_p2r = 0, id_mac = 0, id_sed_zone = 0;
  int32_t id_mac_ag = 0, id_mac_bg = 0, id_lai = 0, n_zones = 0, id_atem = 0, id_theta = 0;
  std::vector<double> active_zones;
  int32_t num_mphy = 0;
  std::vector<macrophyte_params_t> mphydata;  ///< group g at [g - 1]
  bool simmacfeedback = false, simstaticbiomass = false;

  void define(int32_t namlst) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_riparian(bgm_core::column_list& column, int32_t layer_idx, double pc_wet) override;
  void bio_drag(bgm_core::column_list& column, int32_t layer_idx, double& drag) override;

  void bgm_macrophyte_load_params(const std::string& dbase, int32_t count, std::span<const int32_t> list);
};

/// The components of a table record in declaration order, for the namelist form of the table.
const bgm_nml::record_layout& table_layout();

/// Fills the 256-entry table from a CSV table (group of column c into entry c); 0, or -1 when
/// the file cannot be opened.
int32_t load_csv(const std::string& dbase, std::vector<macrophyte_params_t>& md);

}  // namespace bgm_macrophyte
