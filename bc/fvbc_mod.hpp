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
// Boundary data come from CSV files, NetCDF files (profiles, curtains, grids, source grids,
// transport files) and, for the coupled wave type, the wave plug-in.  The gridded types see the
// domain's grids and grid maps through fvgrid_view::grid_list.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bc/fvbc_type.hpp"
#include "control/fvgrid_type.hpp"
#include "foundation/farray.hpp"
#include "solver/fvcell_bc.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcellbc_grid.hpp"
#include "solver/fvface_bcflux.hpp"
#include "solver/fvface_mod.hpp"
#include "solver/fvghostbc_mod.hpp"
#include "solver/fvgrid_view.hpp"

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
namespace fvface_type {
struct fvface;
}

namespace fvbc_mod {

using bc_array = fv::farray<fvbc_type::fvbc>;

// Construction and teardown --------------------------------------------------------------------

/// One boundary record per BC block of ctrl, placed on the mesh and loaded with its data.
/// Stops at the first failing block; errors under "fvbc_construct" (and the readers' names).
void fvbc_construct(bc_array& bc, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                    const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node);
/// As above, with the domain's grids (gridded, source-grid and open-boundary-grid types) and
/// face object (the transport file's face count; null refuses a TRANSPORT block).
void fvbc_construct(bc_array& bc, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                    const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                    const fvgrid_view::grid_list& grids, const fvface_type::fvface* face);
/// Free every boundary and the array.
void fvbc_destruct(bc_array& bc);

// Per-step update (master thread) ----------------------------------------------------------------

/// Refresh every due boundary to the model time fvglobal_mod::t, advance its next time and set
/// its `updated` flag; changed tells that a moving source changed its cell.  A boundary is due
/// when tnext <= t + 1e-4 s (the 4-byte tolerance) or before the second step.  Errors of the
/// updaters are held until all boundaries are done, then checked under "fvbc_update".
void fvbc_update(bc_array& bc, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                 bool& changed);
/// The cell index lists of the compute library's boundary-update field subset (2D cells, then
/// the layer cells of each); absent without the library.
struct update_lists {
  fv::farray<int32_t>* cell_idx2 = nullptr;
  fv::farray<int32_t>* cell_idx3 = nullptr;
};
/// As above, with the domain's grids for the gridded updates and the boundary-update subset's
/// index lists, which are refreshed when a moving source changed its cell.  step is the number of
/// the time step the data are for (before the second, every boundary is due); -1: the current step.
void fvbc_update(bc_array& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell,
                 const fvnode_type::fvnode& node, update_lists lists, bool& changed, int32_t step = -1);
/// As above, without the library's lists.
void fvbc_update(bc_array& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell,
                 const fvnode_type::fvnode& node, bool& changed, int32_t step = -1);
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

/// Integral over [a, b] (a <= b) of row `row` of a timed table, as the time interpolation gives it
/// (linear between records, the end values held before and after) [unit s].
double series_integral(const fv::farray<double>& time, const fv::farray<float, 2>& table, int64_t row, double a,
                       double b);
/// The rate of row `row` of a timed table to hold from the model time t to t_to (a refresh of a
/// rate forcing): the series' mean over [t, min(t_to, end of the run)], corrected by the
/// difference between the series' integral and what the rates held so far delivered (the
/// intervals actually held end at the first step at or after their planned end).  The rate never
/// takes the opposite sign of the interval's mean, and is 0 where the mean is; a hold whose
/// interval is empty takes the series' value at t.  Updates h.
float hold_rate(fvbc_type::rate_hold& h, const fv::farray<double>& time, const fv::farray<float, 2>& table,
                int64_t row, double t, double t_to);

/// Default column names of a CSV-read type code (time column first for timed types).
std::vector<std::string> default_csv_header(int32_t code);

// NetCDF boundary data ----------------------------------------------------------------------------

/// Open file read-only (resolved against fvglobal_mod::path), read the time axis names(1) in hours
/// as seconds into time and resolve data variables names(2..n): per data variable k its 1-based
/// id (varid, n entries, 0 missing), dimension lengths fastest first (dimlen), time status (0 has
/// the time dimension, -1 not or missing), and its "_FillValue", "add_offset" and "scale_factor"
/// folded into fills, offsets and scales (preset by the caller).  The file stays open as ncid.
/// Errors under "init_nc_file".
/// The time axis is in hours unless its variable has a "units" attribute, which must then be a
/// CF time unit, "<seconds|minutes|hours|days> since <date>" (or the unit alone): the axis is
/// converted from it and, when cf is given, the units are returned there.  Any other units are
/// an error naming the file and the units.
struct nc_time_units {
  std::string text;            ///< the attribute as written; empty when the variable has none
  double hours = 1.0;          ///< hours per unit of the file's times
  bool has_reference = false;  ///< the units name a date after "since"
  double reference = 0.0;      ///< that date as Julian time × 86400 [s]
};
void init_nc_variables(int32_t& ncid, std::string& found, fv::farray<double>& time, fv::farray<float>& fills,
                       fv::farray<float>& offsets, fv::farray<float>& scales, std::vector<int32_t>& varid,
                       std::vector<std::array<int32_t, 4>>& dimlen, std::vector<int32_t>& tstat,
                       std::string_view file, const fv::farray<std::string>& names,
                       const fv::farray<float>& defaults, nc_time_units* cf = nullptr);

/// Layer-centre coordinates z(1..nl) of a column in the convention vcoord (ELEVATION from the
/// water level wl, DEPTH below the surface, SIGMA 1 at the surface to 0 at the bed, HEIGHT above
/// the bed) from its layer thicknesses dz, top first.  Other types leave z unchanged.
void calculate_profile_z(std::span<float> z, int32_t vcoord, float wl, std::span<const float> dz);

/// Curtain along the boundary's nodestring (OBC_CURT, SCALAR_CURT, WL_CURT): items and open file.
/// Errors under "init_bc_curtain".
void init_bc_curtain(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block);
/// The curtain at the model time along the faces and layers: dat2d(1) "ns_Uprim".
void curtain_update(fvbc_type::fvbc& bc, const fvcell_type::fvcell& cell);
/// One vertical profile for a nodestring or a point or polygon source.  Errors "init_bc_profile".
void init_bc_profile(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block);
/// The profile at the model time on every face or source cell: dat2d(1).
void profile_update(fvbc_type::fvbc& bc, const fvcell_type::fvcell& cell);

/// Gridded fields (WAVE, the atmospheric grids, HD_GRID, OBC_GRID): the grid part, variable
/// names and one 3-D item per variable.  Errors under "init_bc_grid".
void init_bc_grid(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block, const fvgrid_view::grid_list& grids);
/// The gridded items at the model time.  Errors under "grid_update".
void grid_update(fvbc_type::fvbc& bc);
/// Source grids (QC_GRID, FC_GRID): the covered cells, the weight field and the series.
/// Errors under "init_bc_source_grid".
void init_bc_source_grid(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block,
                         const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell);
/// The per-layer flow shares and scalars (or fluxes) at the model time: dat2d(1) "source_array".
void source_grid_update(fvbc_type::fvbc& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell);
/// OBC_GRID after the gridded set-up: per-nodestring items, grid-map numbers and the relaxation
/// part.  Errors under "init_bc_obc_grid".
void init_bc_obc_grid(fvbc_type::fvbc& bc, const fvctrl_type::boundary& block, const fvgrid_view::grid_list& grids,
                      const fvgeo_type::fvmesh& mesh);
/// The gridded state along every listed nodestring, layer by layer.
void obc_grid_update(fvbc_type::fvbc& bc, const fvgrid_view::grid_list& grids, const fvcell_type::fvcell& cell);
/// TRANSPORT: open and check the transport file.  Errors under "init_bc_transport".
void init_bc_transport(fvbc_type::fvbc& bc, const fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// The records bracketing the model time; `updated` false when they did not change.
void transport_update(fvbc_type::fvbc& bc);

/// WAVE_COUPLED: the wave grid of the grid definition labelled label (the last that matches),
/// the wave model constructed, its computation times and eight gridded items.  Errors "init_iw".
void init_iw(fvbc_type::fvbc& bc, std::string_view label, const fv::farray<fvgrid_type::fvgridspecs>& griddefs,
             const std::array<std::string, 100>& headers);
/// Every wave step whose computation time the model time has reached.  Errors under "iw_update".
void iw_update(fvbc_type::fvbc& bc, const fvgrid_view::grid_list& grids, const fvnode_type::fvnode& node);
/// End the wave model.  Errors under "fvbc_destruct".
void destruct_iw(fvbc_type::fvbc& bc);

// Vertical distribution ------------------------------------------------------------------------

/// Layer weights w(1..nl) of one water column from the distribution table (2 x np: coordinate,
/// value; null or unallocated for none) in coordinate type vcoord, the elevation zref of the top
/// of the column (ELEVATION only) and the layer thicknesses dz (top first).  The weights are the
/// table's mean over each layer, normalised to sum 1.
void calculate_profile_weights(std::span<float> w, const fv::farray<float, 2>* table, int32_t vcoord,
                               float zref, std::span<const float> dz);

// Compute-library hand-over ----------------------------------------------------------------------

/// Register every boundary data array with the compute library; status is passed on to each
/// registration.  Once, after construction, in runs with the compute library.
void fvbc_fvcregisterobject(bc_array& bc, int32_t& status);
/// On the GPU target, the cell fields that the boundaries due in this step read on the host
/// (layer thicknesses for OBC_GRID, primitive variables and thicknesses for source grids), each
/// once, from the first slot of list; the number of entries written.  step as for fvbc_update.
int32_t fvbc_pullfieldlist(const bc_array& bc, fvcell_type::fvcell& cell, std::span<float*> list,
                           int32_t step = -1);
/// The cells the boundary updates read, boundary by boundary: each nodestring face's interior
/// cell, then each cell of a cell part; c3 the layer cells of each (none for a face without a
/// cell), a cell part's cell padded with zeros to the largest layer count, so that a moving
/// source keeps its share of the list wherever it is.
void fvbc_cell_lists(const bc_array& bc, const fvcell_type::fvcell& cell, std::vector<int32_t>& c2,
                     std::vector<int32_t>& c3);
/// Rewrite the existing lists of the boundary-update subset from their first entries by the
/// same walk (a moving source has changed cell); nothing is reallocated, nothing happens when
/// the lists do not exist.
void update_fvfs_bc_update(const bc_array& bc, const fvcell_type::fvcell& cell, update_lists lists);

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
/// The gridded and transport cell terms' view of every boundary, in list order.
std::vector<fvcellbc_mod::grid_item> grid_items(const bc_array& bc);
/// The relaxation part of the last OBC_GRID boundary of the list, the one the cell sources relax
/// towards; empty when that boundary has none or there is no OBC_GRID boundary.
fvcell_mod::relax_view relax_item(const bc_array& bc);
/// The first TRANSPORT boundary's record times, current record and layer-face diffusivities;
/// empty when there is none (the diffusivities are absent when its file holds none).
fvcell_mod::transport_view transport_item(const bc_array& bc);
/// The face terms' view of every boundary, in list order.
std::vector<fvface_mod::bcflux_item> bcflux_items(const bc_array& bc);

}  // namespace fvbc_mod
