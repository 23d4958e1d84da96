// Initial-condition helpers: the default scalar state, one water level everywhere, uniform
// concentrations, ghost columns copied from the interior, a constant ice field, and the readers
// of the initial-condition files.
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

// Initial-condition files (CSV; names resolved, errors under each routine's name) -------------

/// A table per 2D cell: ID, WL, U, V and the simulated scalars (SAL, TEMP, SED_n, TRACE_n, WQ_n)
/// as concentrations; every layer cell of a listed column takes the row's state.  The ID is the
/// element id of the mesh file (ids(1..NC2) of the columns).  A NaN water level keeps the depth;
/// a NaN velocity or scalar, or an ID no element has, is an error naming the file and line.
void csv_2d_ic(fv::farray<float, 2>& U, std::string_view fname, const fv::farray<float>& Zb, int32_t NC2,
               const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<int32_t>& ids);
/// The same per layer cell (ghost layer cells included); the first water level given for a
/// column sets the depth of all its layer cells, and a different level in another row of that
/// column is an error.
void csv_3d_ic(fv::farray<float, 2>& U, std::string_view fname, const fv::farray<float>& Zb, int32_t NC2,
               const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL);
/// Ice per 2D cell (ID the element id, as for csv_2d_ic): ID, T_o, RHO_S, H_S, H_E, H_I into the
/// five arrays; a NaN keeps the value.
void csv_2d_ice_ic(fv::farray<float>& T_o, fv::farray<float>& RHO_S, fv::farray<float>& H_S, fv::farray<float>& H_E,
                   fv::farray<float>& H_I, std::string_view fname, int32_t NC2, const fv::farray<int32_t>& ids);
/// Scalar concentrations against the depth below the surface (DEPTH and the scalar columns),
/// interpolated at every layer's mid-depth of the real columns; nothing for a blank name.
void global_scalar_profile_ic(fv::farray<float, 2>& U, std::string_view fname, int32_t NC2,
                              const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
                              const fv::farray<float>& dZ);

}  // namespace fvicsubs_mod
