// The model factories, asked in this order for a model of a given name: water column, benthic,
// riparian, demo, development.  Each answers a new record with its name and prefix filled in,
// or null for a name it does not know.
//
// The benthic factory belongs to the benthic model library; it is declared weak so that the
// framework builds and runs without it, the benthic names then being unknown.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace bgm_factory_table {

using creator = bgm_core::bgm_model_data_t* (*)();

template <typename T>
bgm_core::bgm_model_data_t* make() {
  return new T();
}

/// One name of a factory; a row without a creator is a model the build does not contain.
struct row {
  const char* name;
  creator create;
  const char* prefix;
};

/// The model of the first row named exactly `modelname` (trailing blanks not counting), with its
/// name and prefix set; null, and `model` null, for a name without a creator or not listed.
inline bgm_core::bgm_model_data_t* create(std::span<const row> table, bgm_core::bgm_model_data_t*& model,
                                          std::string_view modelname) {
  model = nullptr;
  const std::string name = gen_string::trim_right(modelname);
  for (const row& r : table) {
    if (name != r.name) continue;
    if (!r.create) return nullptr;
    model = r.create();
    model->bgm_model_name = gen_string::fit(modelname, 64);
    model->bgm_model_prefix = std::string(r.prefix) + " ";
    return model;
  }
  return nullptr;
}

}  // namespace bgm_factory_table

namespace bgm_water {
bgm_core::bgm_model_data_t* bgm_new_wat_model(bgm_core::bgm_model_data_t*& model, std::string_view modelname);
void bgm_print_wat_version();
}  // namespace bgm_water

namespace bgm_benthic {
__attribute__((weak, visibility("hidden"))) bgm_core::bgm_model_data_t* bgm_new_ben_model(
    bgm_core::bgm_model_data_t*& model, std::string_view modelname);
__attribute__((weak, visibility("hidden"))) void bgm_print_ben_version();
}  // namespace bgm_benthic

namespace bgm_riparian {
bgm_core::bgm_model_data_t* bgm_new_rip_model(bgm_core::bgm_model_data_t*& model, std::string_view modelname);
void bgm_print_rip_version();
}  // namespace bgm_riparian

namespace bgm_demo {
bgm_core::bgm_model_data_t* bgm_new_dmo_model(bgm_core::bgm_model_data_t*& model, std::string_view modelname);
void bgm_print_dmo_version();
}  // namespace bgm_demo

namespace bgm_dev {
bgm_core::bgm_model_data_t* bgm_new_dev_model(bgm_core::bgm_model_data_t*& model, std::string_view modelname);
void bgm_print_dev_version();
}  // namespace bgm_dev
