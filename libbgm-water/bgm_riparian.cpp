// The riparian model factory: this build has no riparian models, so it knows no name.
#include <cstdio>

#include "libbgm-water/bgm_factories.hpp"

namespace bgm_riparian {

bgm_core::bgm_model_data_t* bgm_new_rip_model(bgm_core::bgm_model_data_t*& model, std::string_view /*modelname*/) {
  model = nullptr;
  return model;
}

void bgm_print_rip_version() { std::printf("%s\n", "    libbgm-riparian no included "); }

}  // namespace bgm_riparian
