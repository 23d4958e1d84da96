// Dissolved oxygen: exchange with the atmosphere toward an altitude-corrected saturation, the
// sediment oxygen demand at the bed, and the percentage saturation of every layer.
#pragma once

#include "libbgm-water/bgm_core.hpp"

namespace bgm_oxygen {

struct bgm_oxygen_data_t : bgm_core::bgm_model_data_t {
  int32_t id_oxy = 0, id_fsed_oxy = 0, id_oxy_sat = 0, id_atm_oxy_exch = 0, id_sed_oxy = 0, id_sed_oxy_pel = 0;
  int32_t id_atm_oxy_exch3d = 0, id_temp = 0, id_salt = 0, id_wind = 0, id_larea = 0, id_lht = 0, id_cell_vel = -1;
  double fsed_oxy = 0;  ///< sediment flux at full oxygen and 20 degC [mmol O2 m-2 s-1]
  double ksed_oxy = 0;  ///< [mmol O2 m-3]
  double theta_sed_oxy = 0;
  int32_t oxy_piston_model = 0;
  bool use_sed_model = false;
  double altitude = 0;  ///< [m]

  void define(int32_t namlst) override;
  void calculate_surface(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
};

extern int32_t diag_level;
/// Ratio of the saturation at the site's pressure to that at sea level.
double bgm_oxygen_fp(double altitude, double air_temp);

}  // namespace bgm_oxygen
