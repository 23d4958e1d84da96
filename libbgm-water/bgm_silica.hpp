// Reactive silica: release from the bed, scaled by temperature and inhibited by oxygen.
#pragma once

#include "libbgm-water/bgm_core.hpp"

namespace bgm_silica {

struct bgm_silica_data_t : bgm_core::bgm_model_data_t {
  int32_t id_rsi = 0, id_oxy = 0, id_fsed_rsi = 0, id_temp = 0, id_sed_rsi = 0;
  double fsed_rsi = 0;  ///< [mmol Si m-2 s-1]
  double ksed_rsi = 0;  ///< [mmol O2 m-3]
  double theta_sed_rsi = 0;
  bool use_oxy = false, use_sed_model = false;

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
};

extern int32_t diag_level;

}  // namespace bgm_silica
