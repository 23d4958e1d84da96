// Boundary conditions: construction of the boundary array from the BC blocks, location on
// nodestrings, cells, polygons and moving points, the CSV boundary-data reader, the per-step
// scheduler and CSV update, the vertical distribution weights, and the views through which the
// ghost cells, the cell terms and the face terms of the solver read the boundaries.
//
// Call order (driver):
//   1. fvbc_construct once, serially, after the mesh, cell, node and face objects exist.
//   2. Views for the solver, once, after construction: ghost_list (for fvcell_set_ghost_bc and
//      fvcell_ghostbc), face_bc_inputs (for fvface_setbc), cellbc_items (for fvcell_cellbc) and
//      bcflux_items (for fvface_bc_flux).  They point into the boundary array, which is never
//      reallocated until fvbc_destruct.
//   3. fvbc_update once in the initial-condition priming and then once per time step, on the
//      master thread between barriers (serial code); then, after the barrier, every thread calls
//      the cell, ghost and face routines, which read the refreshed arrays.
//   4. fvbc_destruct at teardown.
//
// Types read from NetCDF files (profiles, curtains, grids, source grids, transport files) and
// the coupled wave model are refused at construction with an error naming the type.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bc/fvbc_type.hpp"
#include "foundation/farray.hpp"
#include "solver/fvcell_bc.hpp"
#include "solver/fvface_bcflux.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvghostbc_mod.hpp"

namespace fvctrl_type {
struct fvctrl;
struct boundary;
}  // namespace fvctrl_type
namespace fvgeo_type {
struct fvmesh;
}
namespace fvcell_type {
struct fvcell;
}
namespace fvnode_type {
struct fvnode;
}

namespace fvbc_mod {

using bc_array = fv::farray<fvbc_type::fvbc>;

// Construction and teardown --------------------------------------------------------------------

/// One boundary record per BC block of ctrl, placed on the mesh and loaded with its data.
/// Stops at the first failing block; errors under "fvbc_construct" (and the readers' names).
void fvbc_construct(bc_array& bc, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                    const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node);
/// Free every boundary and the array.
void fvbc_destruct(bc_array& bc);

// Per-step update (master thread) ----------------------------------------------------------------

/// Refresh every due boundary to the model time fvglobal_mod::t, advance its next time and set
/// its `updated` flag; changed tells that a moving source changed its cell.  A boundary is due
/// when tnext <= t + 1e-4 s (the 4-byte tolerance) or before the second step.  Errors of the
/// updaters are held until all boundaries are done, then checked under "fvbc_update".
void fvbc_update(bc_array& bc, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                 bool& changed);
/// Whether a boundary with next time tnext is due at model time t in step nstep.
bool is_due(double tnext, double t, int32_t nstep);
/// Correct a time axis read as hours for the units ("DAYS", "MINUTES", "SECONDS"; others none).
void convert_bc_time(std::span<double> times, std::string_view units);

// CSV boundary data ------------------------------------------------------------------------------

/// Data items, column names, scale/offset/defaults, the table, its time axis and the
/// vertical-distribution table of one CSV-read boundary.  Errors under "init_bc_csv".
void init_bc_csv(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block, const fvcell_type::fvcell& cell);
/// The boundary's current values at the model time.  Raises nothing.
void csv_update(fvbc_type::fvbc& bc, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node);

/// Default column names of a CSV-read type code (time column first for timed types).
std::vector<std::string> default_csv_header(int32_t code);

// Vertical distribution ------------------------------------------------------------------------

/// Layer weights w(1..nl) of one water column from the distribution table (2 x np: coordinate,
/// value; null or unallocated for none) in coordinate type vcoord, the elevation zref of the top
/// of the column (ELEVATION only) and the layer thicknesses dz (top first).  The weights are the
/// table's mean over each layer, normalised to sum 1.
void calculate_profile_weights(std::span<float> w, const fv::farray<float, 2>* table, int32_t vcoord,
                               float zref, std::span<const float> dz);

// Views for the solver -------------------------------------------------------------------------

/// The open boundaries as the ghost cells read them.
class ghost_list final : public fvghostbc_mod::bc_list {
 public:
  explicit ghost_list(const bc_array& bc) : bc_(&bc) {}
  int32_t size() const override;
  int32_t code(int32_t b) const override;
  int32_t nparts(int32_t b) const override;
  std::string part_id(int32_t b, int32_t k) const override;
  int32_t part_ns_idx(int32_t b, int32_t k) const override;
  void values(int32_t b, int32_t k, int32_t p, fvghostbc_mod::bc_values& v) const override;

 private:
  const bc_array* bc_;
};

/// The boundary marking of the faces: type, nodestrings and diffusion of every boundary.
std::vector<fvface_mod::bc_input> face_bc_inputs(const bc_array& bc);
/// The cell terms' view of every boundary, in list order.
std::vector<fvcell_mod::cellbc_item> cellbc_items(const bc_array& bc);
/// The face terms' view of every boundary, in list order.
std::vector<fvface_mod::bcflux_item> bcflux_items(const bc_array& bc);

}  // namespace fvbc_mod
