// Per-cell boundary conditions: the walk over the boundary-condition list that applies each
// condition's cell terms (module fvcellbc_mod) by its type code.
//
// The cells see a boundary condition through a small view that the boundary-condition
// subsystem builds once after its construction (fvbc_mod::cellbc_items): the code and settings,
// the address of the condition's `updated` flag, its cell list with the first data column of each
// entry, and its current-value arrays.  The views stay valid for the whole run because the
// boundary records and their arrays are never reallocated after construction.
//
// Threading: fvcell_cellbc is called by every thread of the time loop's parallel region with
// the same arguments; a barrier precedes every condition and one ends the walk, so two
// conditions acting on one cell never write at the same time (an empty list writes nothing and
// meets at no barrier).  No allocation.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"

namespace fvcell_mod {

/// What the cell terms read of one boundary condition.  Null pointers stand for absent parts.
struct cellbc_item {
  int32_t code = 0;                            ///< type code
  int32_t subtype = 1;                         ///< SUB-TYPE
  int32_t layer = 0;                           ///< QG: receiving layer, counted from the surface
  const bool* updated = nullptr;               ///< refreshed in this step
  const fv::farray<int32_t>* cells = nullptr;  ///< cell list (Q: the nodestring's interior cells)
  const fv::farray<int32_t>* first = nullptr;  ///< first data column of each cell-list entry
  const fv::farray<float>* x1 = nullptr;       ///< current values, one vector (QG)
  const fv::farray<float, 2>* x2 = nullptr;    ///< current values, two-dimensional (all others)
};

/// The driver's transfers of the cell-term cells around a condition whose terms the compute
/// library applies to every cell (a global source): with the fields on a device, the host's
/// terms so far go there first and the device's sums come back after, so that neither side's
/// terms overwrite the other's.  Called by the master thread.
struct library_sync {
  std::function<void()> before, after;
};

/// Apply the cell terms of every condition in list order.  dt is the time step in force [s]
/// (within a step still the previous step's value); sync, when given, brackets the conditions
/// that the library applies.
void fvcell_cellbc(fvcell_type::fvcell& cell, std::span<const cellbc_item> bcs, float dt,
                   const library_sync* sync = nullptr);

}  // namespace fvcell_mod
