// Cell state and solver: construction of a cell record, its geometry from the mesh and the faces,
// materials, flux sums, time integration, wet/dry status, primitive variables, sources, ghost
// cells at open boundaries, initial conditions, and the geometry echo and debug dump.
//
// Threading contract.  Set-up routines (construct, fills, materials, linking, echo, initial
// conditions) run on one thread outside the parallel region.  Per-step routines are called by
// every thread of the driver's parallel region with the same arguments: each shares its cells out
// in orphaned `omp for schedule(static)` loops and ends with a barrier where the scheme needs one
// (each says so below); called from serial code they run whole on the calling thread.  Results do
// not depend on the number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"

namespace fvctrl_type {
struct fvctrl;
}
namespace fvgeo_type {
struct fvmesh;
}
namespace fvface_type {
struct fvface;
}
namespace fvnode_type {
struct fvnode;
}
namespace fvghostbc_mod {
class bc_list;
}

namespace fvcell_mod {

/// The atmosphere fields the cells read; a null pointer stands for a field that is not modelled.
/// The atmosphere fills one of these from its record each step.
struct atmos_view {
  bool updated = false;                          ///< the atmosphere refreshed its data this step
  const fv::farray<float, 2>* S = nullptr;       ///< (NU, NC3) cell sources
  const fv::farray<float>* utau_s = nullptr;     ///< (NC2) surface friction velocity [m s-1]
  const fv::farray<float>* mslp = nullptr;       ///< (NC2) mean-sea-level pressure [Pa]
  const fv::farray<float, 2>* precip = nullptr;  ///< (2, NC2) precipitation, first row used [m s-1]
};

// Record ---------------------------------------------------------------------------------------

/// Build the record for (NC2, NC3) cells and (NG2, NG3) ghosts with nu conserved variables and
/// nmg material groups; ext builds the external-mode copy.  Errors under "fvcell_construct".
void fvcell_construct(fvcell_type::fvcell& cell, std::array<int32_t, 2> counts, std::array<int32_t, 2> ghosts,
                      int32_t nu, int32_t nmg, const fvctrl_type::fvctrl& ctrl, bool ext = false);
/// Free everything the record holds.
void fvcell_destruct(fvcell_type::fvcell& cell);

// Geometry (serial, during construction) -------------------------------------------------------

/// Ids, columns, vertices, materials, centroids, beds, areas, ghost links, Coriolis, a level
/// first water surface and the layer thicknesses.  Errors under "fvcell_meshfill".
void fvcell_meshfill(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh);
/// Faces, neighbours, orientation signs and side offsets.  Errors under "fvcell_facefill".
void fvcell_facefill(fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// Gradient weights of the sides of every active real layer cell.
void fvcell_grad_wts(fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                     const fvnode_type::fvnode& node);
/// The real 2D cell containing (x, y) (radians on a spherical mesh), trying the hint and its
/// neighbours first; 0 when none.
int32_t fvcell_find_containing_cell(double x, double y, const fvcell_type::fvcell& cell,
                                    const fvnode_type::fvnode& node, int32_t hint = 0);
/// Bottom and surface roughness, vertical mixing limits and the reconstruction switch from the
/// global defaults and the MATERIAL blocks.  Errors under "fvcell_matprops".
void fvcell_matprops(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl);
/// Switch the reconstruction off in the 2D cells attached to the nodestring parts of hydraulic
/// structures (the cells of all parts' faces, in any order).
void fvcell_set_struct(fvcell_type::fvcell& cell, std::span<const int32_t> attached_cells);

// Layer thicknesses ----------------------------------------------------------------------------

/// Recompute dZ of columns c..d (all real columns when absent) from the depth.  Every thread
/// calls it; ends with a barrier.
void fvcell_update_dz(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh,
                      std::optional<std::array<int32_t, 2>> columns = std::nullopt, bool host_only = false);
/// Sigma rule: dz(k) = h * sig(k), k = 1..n (0-based spans).
void update_dz_sigma(std::span<float> dz, float h, std::span<const float> sig, int32_t n);
/// z-layer rule for a column with bed zb, face levels z(1..n+1) and fixed thicknesses dzm(1..n).
void update_dz_zcoord(std::span<float> dz, float h, float zb, std::span<const float> z,
                      std::span<const float> dzm, int32_t n, int32_t nsig);
/// Layer-face elevations of all real columns (NF entries, surface first per column); serial.
void fvcell_layer_face_elev(std::span<float> faces, const fvcell_type::fvcell& cell);

// One time step (every thread) -----------------------------------------------------------------

/// Net flux per unit area of every wet layer cell; for a depth-averaged record also the drying
/// measure rt and the adjust_F flags.  Ends with a barrier.
void fvcell_spaceint(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt);
/// Re-sum the flagged cells after the face drying adjustment.  Ends with a barrier.
void fvcell_drying_flux_adjust(fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// Depth change dh of every wet column; "depth has gone negative at cell n" when a column would
/// lose more than it holds (the smallest such cell).  Ends with a barrier.
void fvcell_timeint_depth(fvcell_type::fvcell& cell, float dt);
/// Advance depth, momentum (semi-implicit in Sf) and scalars; clear near-dry scalars; advance
/// the bed mass.  Ends with a barrier.
void fvcell_timeint(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh, float dt);
/// Update of one depth-averaged cell (its NU values of U, F and S).
void timeint_2d(std::span<float> u, std::span<const float> f, std::span<const float> s, float sf, float dh,
                float dt);
/// Wet/dry status of every 2D cell from depth, face status and precipitation.  Ends with a barrier.
void fvcell_cellstat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const atmos_view& atmos);
/// Primitive variables of every wet column, ghosts included.  Ends with a barrier.
void fvcell_calc_uprim(fvcell_type::fvcell& cell);
/// Spatial reconstruction for the next flux computation (first order: nothing to do).
void fvcell_reconstruct(fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// Diagnostic comparison of a reconstructed value with its bounds; prints when exceeded.
void check_limits(const std::array<float, 2>& a, const std::array<float, 2>& b, float p, float unused,
                  float bound_a, float bound_b, const std::array<float, 2>& r, float s);

// Sources (every thread) -----------------------------------------------------------------------

/// S = 0 and Sb = 0.  Ends with a barrier.
void fvcell_reset_source(fvcell_type::fvcell& cell);
/// Mb = 0.  Ends with a barrier.
void fvcell_reset_bed_source(fvcell_type::fvcell& cell);
/// Add the atmosphere's sources; take its surface friction velocity when it updated.  Barrier.
void fvcell_atmos(fvcell_type::fvcell& cell, const atmos_view& atmos);
/// Physical source terms under their switches.  Ends with a barrier unless hydrodynamics are off.
void fvcell_source(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl, float dt);
/// Bottom roughness from the sediment model's roughness heights ks (NC2 values, metres), turned
/// into a Manning n under the Manning drag model.  The master thread copies; ends with a barrier.
void fvcell_update_bot_rough(fvcell_type::fvcell& cell, std::span<const float> ks);

// Ghost cells at open boundaries ---------------------------------------------------------------

/// Link every ghost on a nodestring to the open-boundary conditions of that nodestring.  Serial;
/// errors under "fvcell_set_ghost_bc".
void fvcell_set_ghost_bc(fvcell_type::fvcell& cell, const fvghostbc_mod::bc_list* bcs,
                         const fvgeo_type::fvmesh& mesh);
/// Index lists of the "ghostBC" field subset: the 2D list (ghost, interior 2D cell) per ghost and
/// the 3D list (ghost column, then the interior column) per ghost.
struct ghost_subset {
  fv::farray<int32_t> idx2;
  fv::farray<int32_t> idx3;
};
void construct_fvfs_ghostbc(const fvcell_type::fvcell& cell, ghost_subset& subset);
/// Set the state of every ghost column from its linked conditions, or as a reflecting wall.
/// main is given only when cell is the external-mode copy.  Every thread calls it; barriers.
void fvcell_ghostbc(fvcell_type::fvcell& cell, const fvghostbc_mod::bc_list* bcs,
                    const fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh, const atmos_view& atmos,
                    const fvcell_type::fvcell* main = nullptr);
/// Reflecting-wall state of u with the face normal n (NU values each).
void rsbc(std::span<float> result, std::span<const float> u, std::span<const float, 2> n);
/// Thickness-weighted column average of u(1..result.size(), 1..nl) with thicknesses dz(1..nl);
/// u is column-major with ldu values per layer.
void depth_average_2(std::span<float> result, const float* u, int32_t ldu, std::span<const float> dz);

// Initial conditions (serial) ------------------------------------------------------------------

/// Default scalar state, then the restart file when one is named.  Errors under "fvcell_initialise".
void fvcell_initialise(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl);
/// Apply the initial-condition entries in order, zero inactive columns.  Errors under "fvcell_setic".
void fvcell_setic(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl, const atmos_view& atmos);

// Echo and debug dump --------------------------------------------------------------------------

/// Geometry echo: format "ASCII" to a text unit, "NETCDF" to the open geometry file id.
void fvcell_echo(const fvcell_type::fvcell& cell, int32_t unit, std::string_view format);
/// Append the state arrays to the open binary debug file.
void fvcell_wrt_debug(const fvcell_type::fvcell& cell, int32_t unit);

}  // namespace fvcell_mod
