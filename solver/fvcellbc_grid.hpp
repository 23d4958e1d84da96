// Cell terms of the gridded and transport boundary conditions: the wave fields mapped onto the
// cells' wave quantities, the gridded hydrodynamic state mapped onto a primitive-variable array
// (relaxation targets, or the state itself), the prescribed-state overrides of HD_GRID and
// TRANSPORT boundaries after each time advance, and the initial state from ocean-model grids.
//
// The cells see such a boundary through grid_item, a view that the boundary-condition subsystem
// builds once after its construction (fvbc_mod::grid_items); it points into the boundary
// records, which keep their arrays from construction to teardown.
//
// Threading: every routine here is called by all threads of the time loop (or by the one
// constructing thread) with the same arguments.  The mappings onto the mesh run in one thread
// inside a single section, in a team of one of their own (the grid routines share their loops
// among the innermost team); the column loops of the overrides are static loops ending with a
// barrier.  Results do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvgrid_view.hpp"

namespace fvgeo_type {
struct fvmesh;
}

namespace fvcellbc_mod {

/// What the cell terms read of one gridded or transport boundary.
struct grid_item {
  int32_t code = 0;                                 ///< type code
  int32_t grid = 0;                                 ///< index of its grid (gridded types)
  bool relax = false;                               ///< OBC_GRID with a relaxation part
  const bool* updated = nullptr;                    ///< refreshed in this step
  std::vector<const fv::farray<float, 3>*> fields;  ///< its gridded items at the current time, in order
  const fv::farray<double>* time = nullptr;         ///< TRANSPORT: record times [s]
  const fv::farray<int32_t>* nrec = nullptr;        ///< TRANSPORT: (1) the lower bracketing record
  const fv::farray<float, 2>* r1 = nullptr;         ///< TRANSPORT: conserved rows of the lower record
  const fv::farray<float, 2>* r2 = nullptr;         ///< TRANSPORT: and of the upper one
};

/// The wave quantities `wave` (12, NC2) from the first plane of the item's fields 1 to 8
/// (height, period, direction, bottom orbital velocity and period, forces, model depth),
/// completed and bounded with the column depths U(1, idx3).
void wave_bc(fv::farray<float, 2>& wave, const grid_item& bc, const fvgrid_view::grid_list& grids,
             const fv::farray<float, 2>& U, const fv::farray<int32_t>& idx3);
/// target (NU, NC3): row 1 the gridded water level in every layer of each column, rows 2 and 3
/// the velocities and the salinity and temperature rows, interpolated onto the layers; NaN where
/// the grid holds no data.  Columns outside the grid are not written.
void hd_grid_bc(fv::farray<float, 2>& target, const grid_item& bc, const fvgrid_view::grid_list& grids, int32_t nc2,
                const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& nl, const fv::farray<float>& dz);

/// Per-step dispatch of the gridded cell terms: wave_bc for the wave boundaries and hd_grid_bc
/// onto `Uprim_relax` for the relaxed open-boundary grids, each only when refreshed this step.
void fvcell_gridbc(fvcell_type::fvcell& cell, std::span<const grid_item> bcs, const fvgrid_view::grid_list& grids);

/// The prescribed-state overrides after the time advance: HD_GRID sets every real column from
/// its grids, TRANSPORT from the bracketing records of its file.  Other codes are skipped.
void fvcell_adjust(fvcell_type::fvcell& cell, std::span<const grid_item> bcs, const fvgrid_view::grid_list& grids,
                   const fvgeo_type::fvmesh& mesh);

/// The initial state from the last OBC_GRID boundary's grids, with its gaps filled.  Errors under
/// "ogcm_ic".
void ogcm_ic(fv::farray<float, 2>& U, const fvcell_type::fvcell& cell, std::span<const grid_item> bcs,
             const fvgrid_view::grid_list& grids, const fvface_type::fvface& face);
/// What the "OGCM" initial-condition entry reads: the boundaries' gridded view, the grids and the
/// face record of the domain, set by the priming before the entries are applied (module state,
/// held for the construction only).
void set_ogcm_source(std::span<const grid_item> bcs, const fvgrid_view::grid_list* grids,
                     const fvface_type::fvface* face);
/// Apply the "OGCM" entry to the cell record from the source set above.  Errors under "ogcm_ic".
void ogcm_entry(fvcell_type::fvcell& cell);
/// Replace the NaN values of U from wet neighbours (face-length weights), the layer above, or the
/// defaults (sal0, temp0, else 0).
void fill_nan_cells(fv::farray<float, 2>& U, const fvcell_type::fvcell& cell, const fvface_type::fvface& face);

}  // namespace fvcellbc_mod
