// The model list: creation of models by name from their definition strings, their definition
// inside the registry context, and the dispatchers that call one operation of every model in
// list order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libbgm-water/bgm_core.hpp"

namespace bgm_common {

using bgm_core::bgm_model_data_t;
using bgm_core::col_view;
using bgm_core::column_list;

/// The model name of a definition string (name, then options after ":"), and the option bits:
/// 1 for "nz", 2 for "za".
std::string scan_name(std::string_view modeldef, int32_t& flags);
/// Creates, numbers, defines and appends one model; an unknown name is ignored.
void bgm_define_model(std::string_view modeldef, int32_t namlst);
void bgm_build_model(bgm_model_data_t& model, int32_t namlst, bool do_prefix);
void bgm_print_version();
bool bgm_requested_zones(int32_t n_bgm_vars);

/// The first factory that knows the name creates the model; null when none does.
bgm_model_data_t* bgm_new_model(std::string_view modelname);

void bgm_initialize(column_list& column, int32_t layer_idx);
void bgm_initialize_benthic(column_list& column, int32_t layer_idx);
void bgm_calculate_surface(column_list& column, int32_t layer_idx);
void bgm_calculate(column_list& column, int32_t layer_idx);
/// With `do_zones` given, only the models whose zone switch equals it.
void bgm_calculate_benthic(column_list& column, int32_t layer_idx, const bool* do_zones = nullptr);
void bgm_calculate_riparian(column_list& column, int32_t layer_idx, double pc_wet);
void bgm_calculate_dry(column_list& column, int32_t layer_idx);
void bgm_equilibrate(column_list& column, int32_t layer_idx);
bool bgm_validate(column_list& column, int32_t layer_idx);
void bgm_light_extinction(column_list& column, int32_t layer_idx, double& extinction);
void bgm_mobility(column_list& column, int32_t layer_idx, col_view mobility);
void bgm_rain_loss(column_list& column, int32_t layer_idx, double& infil);
void bgm_light_shading(column_list& column, int32_t layer_idx, double& shade_frac);
void bgm_bio_drag(column_list& column, int32_t layer_idx, double& drag);
void bgm_particle_bgc(column_list& column, int32_t layer_idx, int32_t& ppid, col_view partcl);
void bgm_delete();

/// Empties the model list (the process keeps one list for its life; tests start afresh).
void reset_for_tests();

}  // namespace bgm_common
