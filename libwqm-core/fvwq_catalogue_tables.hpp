// The compiled-in contents of the model catalogue, filled by the catalogue build in its order:
// the surface gas-exchange tables, the constituent variants, and the master lists with their
// unit labels and factors.
#pragma once

#include <cstdint>
#include <string_view>

#include "libwqm-core/fvwq_model_library.hpp"

namespace ravlenfv_wq::fvwq_catalogue_tables {

/// Molar to mass factor of an element of molar mass m [g mol-1]: m/1000 in single precision.
constexpr float mm_to_mg(float m) { return m / 1000.0f; }
/// Mass to molar factor: 1000/m in single precision.
constexpr float mg_to_mm(float m) { return 1000.0f / m; }

/// Schmidt and piston records of the three gases.
void fill_surface_tables(fvwq_type_mod::fvwq_model_library& lib);
/// Every variant record; the summed-community variant adds nwqphysummassdiag diagnostics.
void fill_variants(fvwq_type_mod::fvwq_model_library& lib, int32_t nwqphysummassdiag);
/// The master factor vectors of the pelagic variables and diagnostics.
void fill_pelagic_factors(fvwq_type_mod::fvwq_model_library& lib);
/// The master factor vector of the sediment flux diagnostics.
void fill_ben_flux_factors(fvwq_type_mod::fvwq_model_library& lib);
/// Slot names and the phytoplankton option names.
void fill_model_names(fvwq_type_mod::fvwq_model_library& lib);
/// Codes, names and unit labels of every master list.
void fill_master_lists(fvwq_type_mod::fvwq_model_library& lib);

// Master positions (from 1) of codes, for the variants' provided-id arrays; 0 for an unknown code.
int pel_var_pos(std::string_view code);
int pel_diag_pos(std::string_view code);
int ben_flux_var_pos(std::string_view code);
int ben_flux_diag_pos(std::string_view code);

}  // namespace ravlenfv_wq::fvwq_catalogue_tables
