// The test model: registers state variables and diagnostics of every kind under names the user
// lists, and drives its state along a sine wave in time and depth between given bounds.
#pragma once

#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_dummy {

struct bgm_dummy_data_t : bgm_core::bgm_model_data_t {
  int32_t num_v = 0, num_dv = 0, num_sv = 0, num_dsv = 0;
  int32_t id_sine = 0, id_vsine = 0;
  std::vector<int32_t> id_dummy_v, id_dummy_dv, id_dummy_sv, id_dummy_dsv;
  std::vector<double> dm_max, dm_min, dm_smax, dm_smin;

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
  void calculate_benthic(bgm_core::column_list& column, int32_t layer_idx) override;
};

/// Phase of the wave in days; advanced on one-layer columns.
extern double today;

}  // namespace bgm_dummy
