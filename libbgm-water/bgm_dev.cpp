// The dev model factory: this build has no dev models, so it knows no name.
#include <cstdio>

#include "libbgm-water/bgm_factories.hpp"

namespace bgm_dev {

bgm_core::bgm_model_data_t* bgm_new_dev_model(bgm_core::bgm_model_data_t*& model, std::string_view /*modelname*/) {
  model = nullptr;
  return model;
}

void bgm_print_dev_version() { std::printf("%s\n", "    libbgm-dev not included"); }

}  // namespace bgm_dev
