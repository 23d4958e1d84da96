// Sediment-water exchange rates as bed sheet variables: one fixed set for the domain or one set
// per sediment zone (the column's material id).  The chemistry models link these rates by name.
#pragma once

#include <string>
#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_sedflux {

/// The sixteen rates, in the order of the registered variables.
enum rate { oxy, dic, ch4, ch4_ebb, rsi, amm, nit, n2o, frp, poc, doc, pon, don, pop, dop, feii, n_rates };

struct bgm_sedflux_data_t : bgm_core::bgm_model_data_t {
  int32_t id_fsed[n_rates] = {};  ///< registry index of each rate, 0 when not registered
  int32_t id_zones = 0;
  int32_t sed_modl = -1;  ///< -1 unknown, 1 constant, 2 constant2d, 3 dynamic, 4 dynamic2d
  int32_t n_zones = 0;
  std::vector<double> active_zones;
  double fsed[n_rates] = {};            ///< fixed rates [mmol m-2 d-1]
  std::vector<double> fsed_p[n_rates];  ///< per-zone rates; empty when not given

  void define(int32_t namlst) override;
  void initialize_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
  void load_sed_zone_data(int32_t namlst);
  void write_rates(bgm_core::column_list& column);
};

/// Lower-cases the letters A to Z.
void str_tolower(std::string& text);

}  // namespace bgm_sedflux
