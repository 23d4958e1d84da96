// Cell terms of boundary conditions: global inflows, inflows along a nodestring, point, polygon
// and moving sources with their vertical distribution, constituent and bed mass fluxes, body
// forces, turbulence sources and prescribed concentration profiles.
//
// Every routine adds to the cell record's sources S (per unit plan area and time), to the bed
// exchange Sb or to the external turbulence profile, except the concentration profile, which
// replaces the constituents in U.  Layer k of column c is the layer cell idx3(c) + k - 1, layer 1
// at the surface.  Data arrays are the boundary's current values (rows quantities, columns cells,
// layers or layer faces; see the data layout of each routine).  A cell-list entry of 0 is skipped.
//
// Threading: every routine is called by every thread of the time loop's parallel region (or
// from serial code).  global_source_bc shares the 2D cells in an orphaned static loop; the list
// routines run whole on one thread (`omp single`); every routine ends with a barrier.  No
// allocation.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"

namespace fvcellbc_mod {

/// QG: q = x(1) inflow per unit area [m s-1] into layer `layer` (from the surface, the bottom
/// layer of a shallower column) of every active cell; x(m - 2) the concentration of variable m.
/// With q <= 0 and subtype other than 2 the cell's own concentrations leave with the water.
void global_source_bc(fvcell_type::fvcell& cell, int32_t subtype, std::span<const float> x, int32_t layer);
/// Q with subtype 2 or 4: column i of x (row 1 flow [m3 s-1], row m - 2 concentration of
/// variable m) enters src_cells(i), shared over its layers by thickness.
void nodestring_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& src_cells,
                          const fv::farray<float, 2>& x);
/// QC family: layer j of entry i takes column col(i) + j - 1 of x (row 1 flow [m3 s-1], row
/// m - 2 concentration of variable m).  Subtype 2 applies the concentrations to withdrawals too.
void profile_source_bc(fvcell_type::fvcell& cell, int32_t subtype, const fv::farray<int32_t>& cells,
                       const fv::farray<int32_t>& col, const fv::farray<float, 2>& x);
/// FC family: row m - 3 of the layer's column is the mass flux of variable m [per second].
void profile_scalar_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                              const fv::farray<int32_t>& col, const fv::farray<float, 2>& x);
/// FB family: column i, row f the bed mass flux of sediment fraction f [per second] into Sb.
void bed_mass_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                        const fv::farray<float, 2>& x);
/// FORCE family: rows 1 and 2 of the layer's column, the force [N] in x and y.
void profile_force_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                      const fv::farray<int32_t>& col, const fv::farray<float, 2>& x);
/// TKE family: layer face j (1..NL+1) of entry i takes column col(i) + (i - 1) + j - 1; the
/// production over dt goes into the external turbulence profile.  Nothing when that profile
/// does not exist (vertical mixing model other than EXTERNAL).
void profile_tke_source_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                           const fv::farray<int32_t>& col, const fv::farray<float, 2>& x, float dt);
/// CP: x holds profile points (row 1 depth below the surface [m], row m - 2 concentration of
/// variable m); the constituents of each layer become the profile's value at the layer centre.
void profile_concentration_bc(fvcell_type::fvcell& cell, const fv::farray<int32_t>& cells,
                              const fv::farray<float, 2>& x);

/// Every column of a two-row field set to the same two values.  Not called by any step.
void global_wind_bc(fv::farray<float, 2>& field, std::span<const float, 2> vector);
/// Sources that bring the listed wet cells to the target level [m].  Not called by any step.
void volume_adjustment_bc(fvcell_type::fvcell& cell, float target, std::span<const int32_t> cells);

}  // namespace fvcellbc_mod
