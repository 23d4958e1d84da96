// Initial-condition helpers: the default scalar state, one water level everywhere, uniform
// concentrations, ghost columns copied from the interior, and a constant ice field.
//
// They run on one thread during domain construction.  U is a cell record's conserved-variable
// array (NU values per layer cell, real and ghost cells); U(1) is the column depth and the other
// components are depth times velocity or concentration.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"

namespace fvicsubs_mod {

/// Salinity and temperature at their reference values sal0 and temp0 in every cell.
void default_ic(fv::farray<float, 2>& U);
/// Water level wl [m] over the real columns 1..NC2, less the inverse barometer when mslp [Pa] is
/// given; velocities and concentrations of wet columns are kept, (nearly) dry columns start empty.
void global_wl_ic(fv::farray<float, 2>& U, float wl, const fv::farray<float>& Zb, int32_t NC2,
                  const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
                  const fv::farray<float>* mslp);
/// Uniform concentrations of one scalar family: "SALINITY", "TEMPERATURE", "SEDIMENT", "WQ" or
/// "TRACER"; values as given (100 of them).  Errors under "global_scalar_ic".
void global_scalar_ic(fv::farray<float, 2>& U, std::string_view name, std::span<const float> values);
/// Copy into every ghost column the state of the interior column behind its boundary face.
void fill_ghost_cells(fv::farray<float, 2>& U, const fvcell_type::fvcell& cell);
/// Elements 1..n of a to value (nothing for n < 1).
void global_ice_ic(fv::farray<float>& a, float value, int32_t n);

}  // namespace fvicsubs_mod
