// The demo model factory: this build has no demo models, so it knows no name.
#include <cstdio>

#include "libbgm-water/bgm_factories.hpp"

namespace bgm_demo {

bgm_core::bgm_model_data_t* bgm_new_dmo_model(bgm_core::bgm_model_data_t*& model, std::string_view /*modelname*/) {
  model = nullptr;
  return model;
}

void bgm_print_dmo_version() { std::printf("%s\n", "    libbgm-demo no included"); }

}  // namespace bgm_demo
