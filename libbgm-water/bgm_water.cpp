// The water-column model factory: eighteen names, compared in table order, exactly and
// case-sensitively (trailing blanks not counting).  A row without a creator is a model that this
// build does not contain; its name is then as unknown as any other.
#include <string>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_factories.hpp"
#include "libbgm-water/bgm_water_models.hpp"

namespace bgm_water {

namespace {

using bgm_factory_table::make;
using bgm_factory_table::row;

// clang-format off
const row table[] = {
    {"bgm_bio_particles", make<bgm_bio_particles::bgm_bio_particles_data_t>, "PTM"},
    {"bgm_sedflux", make<bgm_sedflux::bgm_sedflux_data_t>, "SDF"},
    {"bgm_oxygen", make<bgm_oxygen::bgm_oxygen_data_t>, "OXY"},
    {"bgm_silica", make<bgm_silica::bgm_silica_data_t>, "SIL"},
    {"bgm_carbon", make<bgm_carbon::bgm_carbon_data_t>, "CAR"},
    {"bgm_nitrogen", make<bgm_nitrogen::bgm_nitrogen_data_t>, "NIT"},
    {"bgm_phosphorus", make<bgm_phosphorus::bgm_phosphorus_data_t>, "PHS"},
    {"bgm_organic_matter", make<bgm_organic_matter::bgm_organic_matter_data_t>, "OGM"},
    {"bgm_phytoplankton", make<bgm_phytoplankton::bgm_phytoplankton_data_t>, "PHY"},
    {"bgm_zooplankton", make<bgm_zooplankton::bgm_zooplankton_data_t>, "ZOO"},
    {"bgm_tracer", make<bgm_tracer::bgm_tracer_data_t>, "TRC"},
    {"bgm_noncohesive", make<bgm_noncohesive::bgm_noncohesive_data_t>, "NCS"},
    {"bgm_geochemistry", make<bgm_geochemistry::bgm_geochemistry_data_t>, "GEO"},
    {"bgm_pathogens", make<bgm_pathogens::bgm_pathogens_data_t>, "PAT"},
    {"bgm_pesticides", make<bgm_pesticides::bgm_pesticides_data_t>, "PST"},
    {"bgm_totals", make<bgm_totals::bgm_totals_data_t>, "TOT"},
    {"bgm_dummy", make<bgm_dummy::bgm_dummy_data_t>, "DUM"},
    {"bgm_habitat_water", make<bgm_habitat_water::bgm_habitat_water_data_t>, "HAB"},
};
// clang-format on

}  // namespace

bgm_core::bgm_model_data_t* bgm_new_wat_model(bgm_core::bgm_model_data_t*& model, std::string_view modelname) {
  return bgm_factory_table::create(table, model, modelname);
}

void bgm_print_wat_version() {}

}  // namespace bgm_water
