// Summary diagnostics: scaled sums of other models' variables (total nitrogen, Kjeldahl nitrogen,
// phosphorus, organic carbon, suspended solids, turbidity, iron, aluminium) and light diagnostics.
#pragma once

#include <vector>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_totals {

/// The eight totals, in their order.
enum total { tn, tkn, tp, toc, tss, turb, tfe, tal, n_totals };

struct bgm_totals_data_t : bgm_core::bgm_model_data_t {
  int32_t id_total[n_totals] = {};  ///< the diagnostics, 0 when not registered
  int32_t id_totals_light = 0, id_totals_par = 0, id_totals_uv = 0, id_totals_extc = 0;
  int32_t num[n_totals] = {};
  int32_t id_par = 0, id_extc = 0;
  std::vector<int32_t> id_dep[n_totals];
  std::vector<double> varscale[n_totals];
  bool outputlight = false;

  void define(int32_t namlst) override;
  void calculate(bgm_core::column_list& column, int32_t layer_idx) override;
};

}  // namespace bgm_totals
