// The benthic model factory: the names of the bed models, compared exactly and case-sensitively
// (trailing blanks not counting).  A row without a creator is a model this build does not
// contain; its name is then as unknown as any other.
#include <string>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_bivalve.hpp"
#include "libbgm-benthic/bgm_habitat_benthic.hpp"
#include "libbgm-benthic/bgm_macroalgae.hpp"
#include "libbgm-benthic/bgm_macroalgae2.hpp"
#include "libbgm-benthic/bgm_macrophyte.hpp"
#include "libbgm-water/bgm_factories.hpp"

namespace bgm_benthic {

namespace {

using bgm_factory_table::make;
using bgm_factory_table::row;

// clang-format off
const row table[] = {
    {"bgm_bivalve",         make<bgm_bivalve::bgm_bivalve_data_t>, "BIV"},
    {"bgm_macroalgae",      make<bgm_macroalgae::bgm_macroalgae_data_t>, "MAG"},
    {"bgm_macroalgae2",     make<bgm_macroalgae2::bgm_macroalgae2_data_t>, "MA2"},
    {"bgm_macrophyte",      make<bgm_macrophyte::bgm_macrophyte_data_t>, "MAC"},
    {"bgm_habitat_benthic", make<bgm_habitat_benthic::bgm_habitat_benthic_data_t>, "HAB"},
};
// clang-format on

}  // namespace

bgm_core::bgm_model_data_t* bgm_new_ben_model(bgm_core::bgm_model_data_t*& model, std::string_view modelname) {
  return bgm_factory_table::create(table, model, modelname);
}

void bgm_print_ben_version() {}

}  // namespace bgm_benthic
