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
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"

namespace fvstruct_type {
struct fvstruct;
}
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

/// Whether the columns' neighbours (adj_cells) lie far from them in the numbering in no regular
/// pattern: more than a tenth of the sides between columns reach a column a more than `far_cells`
/// away where neither of the next two columns has a neighbour within 8 of a.  A mesh numbered row
/// by row has its far neighbours in one stream a row off (alternating triangles every other
/// column), which the processor fetches by itself; a mesh file numbered anyhow scatters them over
/// the whole mesh.
bool scattered_order(const fvcell_type::fvcell& cell);
inline constexpr int32_t far_cells = 2048;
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
/// measure rt and the adjust_F flags.  Ends with a barrier.  False when a depth-averaged record
/// has no cell whose measure is below the drying threshold (the drying limits would change
/// nothing); the same value on every thread.
bool fvcell_spaceint(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt);
/// Re-sum the flagged cells after the face drying adjustment.  Ends with a barrier.
void fvcell_drying_flux_adjust(fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// The name of conserved variable k as the inputs and outputs call it: "depth", "x velocity", "y
/// velocity", "SAL", "TEMP", "SED_n", "TRACE_n", "WQ_n" ("conserved variable k" past them).
std::string variable_name(int32_t k);
/// Where and when a bound check met column c: " (x = .., y = ..) at t = .. hrs" (the centroid in
/// degrees on a spherical mesh, the model time in the run's time format); the centroid is left
/// out when the record has none.
std::string where_and_when(const fvcell_type::fvcell& cell, int32_t c);
/// Depth change dh of every wet column; "depth has gone negative at cell n" (with where_and_when)
/// when a column would lose more than it holds (the smallest such cell), or that its water flux
/// is NaN or infinite when that is why.  Ends with a barrier.
void fvcell_timeint_depth(fvcell_type::fvcell& cell, float dt);
/// Advance depth, momentum (semi-implicit in Sf) and scalars; clear near-dry scalars; advance
/// the bed mass.  Ends with a barrier.
void fvcell_timeint(fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh, float dt);
/// Work of a pass over the columns on the run of columns c0 .. c1 (from 1), each column's alone.
struct column_chunk {
  virtual void run(int32_t c0, int32_t c1) const = 0;

 protected:
  ~column_chunk() = default;
};
/// Bring the momentum of a depth-averaged column (or a column of one layer cell) that the time
/// integration made faster than its own and its neighbours' states at the start of the step can
/// carry, |u| + 2 sqrt(g h) over the face states, down to that speed, where the step dt is at most
/// twice the stable step of the column's faces.  With before, each run of columns first takes
/// that work, in the same pass (entered behind a barrier either way).  Ends with a barrier.
void fvcell_limit_front_speed(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt,
                              const column_chunk* before = nullptr);
/// fvcell_timeint_depth, fvcell_mod::bed_slope_half_step, fvcell_timeint and
/// fvcell_limit_front_speed in one pass over the columns, where all four run on the host on a
/// depth-averaged record of depth and momentum only (the same bits, the same message); false,
/// having done nothing, where they do not.  Entered behind the flux sums' barrier; ends with a
/// barrier.
bool fvcell_column_steps(fvcell_type::fvcell& cell, const fvface_type::fvface& face, float dt);
/// Update of one depth-averaged cell (its NU values of U, F and S), the scalars with their carries
/// (NU values; empty: none kept).
void timeint_2d(std::span<float> u, std::span<const float> f, std::span<const float> s, float sf, float dh,
                float dt, std::span<float> carry = {});
/// One layered water column for the layered time integration: n layers from the surface and its
/// n + 1 layer faces (face 1 the surface, face n + 1 the bed).  Per layer NU values of u, f, s;
/// per face NU values of fiv and NU - 1 values (variables 2..NU) of nuv and fvv.
struct layer_column {
  int32_t nu = 0;                 ///< conserved variables
  int32_t n = 0;                  ///< layers
  float* u = nullptr;             ///< (NU, n) conserved variables, updated in place
  const float* dz = nullptr;      ///< (n) thicknesses at the start of the step [m]
  const float* dznew = nullptr;   ///< (n) thicknesses at the end of the step [m]
  const float* nuv = nullptr;     ///< (2:NU, n+1) vertical eddy viscosity / diffusivity [m2 s-1]
  const float* f = nullptr;       ///< (NU, n) horizontal flux totals per unit area (loss +)
  const float* fiv = nullptr;     ///< (NU, n+1) vertical advective fluxes, upward +, times h
  const float* fvv = nullptr;     ///< (2:NU, n+1) vertical diffusive fluxes, upward +, times h
  const float* s = nullptr;       ///< (NU, n) sources per unit area
  float sf = 0.0f;                ///< bed friction factor of the column [s-1]
  float dh = 0.0f;                ///< depth change of the step [m]
  float* carry = nullptr;         ///< (NU, n) what the single-precision scalars could not take, or null
};
/// Advance one column of two or more layers: explicit fluxes and sources, vertical diffusion half
/// explicit and half implicit, semi-implicit bed friction on the bottom layer; a column whose new
/// depth is at most h3d is mixed into one.  Working storage is kept per thread.
void timeint_3d(const layer_column& col, float dt);
/// Wet/dry status of every 2D cell from depth, face status and precipitation.  Ends with a barrier.
void fvcell_cellstat(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const atmos_view& atmos);
/// Primitive variables of every wet column, ghosts included.  Ends with a barrier.
void fvcell_calc_uprim(fvcell_type::fvcell& cell);
/// Spatial reconstruction for the next flux computation: at horizontal order 2 the limited
/// reconstruction of the horizontal limiter (1 LCD, 2 MLG; nothing at first order), then the
/// layer-face values of a layered record at the vertical order (1 the cell values, 2 the limited
/// linear profile of reconstruct_vertical_tvd).
void fvcell_reconstruct(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// Second-order horizontal reconstruction with the LCD limiter: limited gradients gradU and side
/// values Uk of every wet column (ghosts first order).  Every thread; ends with a barrier.
void reconstruct_lcd(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// The same with the MLG limiter: the steepest of the separately limited face gradients.
void reconstruct_mlg(fvcell_type::fvcell& cell, const fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// The rule of the step that follows a reconstruction, for its half-step predictor: the limits
/// [lo, hi] of the step (equal for a fixed step) and the Courant factor cfl that scales the
/// smallest face step; waves: the gravity waves limit the step (else only the currents do, as in
/// the internal mode of mode splitting); cap: the time left to a time the step must end on (the
/// end time, a restart), beyond which no step goes.
struct step_rule {
  float cfl = 0.0f;
  float lo = 0.0f, hi = 0.0f;  ///< [s]
  bool waves = true;
  float cap = std::numeric_limits<float>::infinity();  ///< [s]
  /// The faces' least CFL_dx over their Roe speed, where the face pass that set the face states
  /// found it (fvface_mod::courant_ask, with predictor_eps): the predictor then reads no faces.
  bool shortest_known = false;
  float shortest = 0.0f;  ///< [s]
};
/// Speeds at or below this take no part in the predictor's Courant bound.
inline constexpr float predictor_eps = 1.1920929e-7f;
/// Advance the side values of every column reconstructed at second order by half of the step the
/// rule gives for the face states of the face record (UL, UR: the fixed step, or cfl times the
/// smallest CFL_dx over the face's Roe speed, within the limits) with the shallow-water equations inside the cell
/// (fvrecon_arith::half_step), so that the explicit step that follows is second order in time
/// and does not amplify smooth waves.  A layer cell whose predicted depth would leave a side
/// empty keeps its side values.  On the GPU target it pulls what it reads and flags the side
/// values changed on the host.  Nothing at first order; otherwise every thread, ending with a
/// barrier.
void predict_half_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, const step_rule& rule);
/// Directional limiter: scale g (x, y) so that the values u0 + g . r(j) at the n sides stay
/// within the range of u0 and the side's bound ub(j).  n <= 0 leaves g unchanged.
void limit(std::array<float, 2>& g, float u0, std::span<const float> ub, std::span<const std::array<float, 2>> r,
           int32_t n);
/// Bed gradient of every active real cell: the side-weighted mean of the bed gradients of its
/// faces that have a cell across.  Nothing unless both records hold gradZb; else a barrier.
void fvcell_gradzb(fvcell_type::fvcell& cell, const fvface_type::fvface& face);
/// Ukz(k, 1:2, c) = U(k, c) for k = 2..NU in every real layer cell.  Ends with a barrier.
void reconstruct_vertical_first_order(fvcell_type::fvcell& cell);
/// Limited linear profile in every interior layer cell (the top and bottom cells of a column,
/// and columns of one or two layers, stay first order): slope by the vertical limiter (1 MINMOD,
/// 2 MC, 3 SUPERBEE) from the differences to the cells above and below, times alphar(5) for the
/// momentum and alphar(6) for the scalars, whose face values are also kept from going negative.
/// Ukz(k, 1, c) is the top-face value.  Ends with a barrier.
void reconstruct_vertical_tvd(fvcell_type::fvcell& cell);
/// Diagnostic comparison of a reconstructed value with its bounds; prints when exceeded.
void check_limits(const std::array<float, 2>& a, const std::array<float, 2>& b, float p, float unused,
                  float bound_a, float bound_b, const std::array<float, 2>& r, float s);

// Vertical exchange of a layered record (every thread) ------------------------------------------

/// The sediment model's arrays that the vertical exchange reads, nsed x NC3 each (fraction j of
/// layer cell c at (j, c)); a null pointer for an array the model does not supply.
struct sed_view {
  const fv::farray<float, 2>* ws = nullptr;          ///< settling velocity, downward + [m s-1]
  const fv::farray<float, 2>* depfactor = nullptr;   ///< deposition factor [nondim]
  const fv::farray<float, 2>* beta = nullptr;        ///< factor of the vertical diffusivity [nondim]
  const fv::farray<float, 2>* difffactor = nullptr;  ///< second factor of the vertical diffusivity [nondim]
  const fv::farray<float, 2>* pickup = nullptr;      ///< pickup rate, nsed x NC2 [g m-2 s-1]
};

/// The relaxation part of the gridded open boundary the sources relax towards: a weight per
/// variable and a time scale per column [s] (NaN where the column is not relaxed).
struct relax_view {
  const fv::farray<float>* stat = nullptr;
  const fv::farray<float>* dt = nullptr;
};

/// The first TRANSPORT boundary as the vertical mixing of a transport-mode run reads it: the
/// times of the file's records [s], the current record (nrec(1)) and the layer-face
/// diffusivities of the current and of the next record (NF values each).
struct transport_view {
  const fv::farray<double>* time = nullptr;
  const fv::farray<int32_t>* nrec = nullptr;
  const fv::farray<float>* diff1 = nullptr;
  const fv::farray<float>* diff2 = nullptr;
};

/// Vertical eddy viscosity and diffusivity zface.Nu, at most once per dt_turb seconds of model
/// time (t_last: time of the last update, shared, advanced here).  CONSTANT sets the first
/// vertical mixing parameter once per record; PARAMETRIC computes shear, stratification and the
/// parametric closure; EXTERNAL hands the columns to the turbulence plug-in (an error it reports
/// returns at once, before the factors, limits and time advance).  Then the sediment factor and
/// the clamping to the cells' limits.  Returns at once for a record without layers.  Barriers
/// inside; every thread calls it with the same t_last.
void fvcell_turb_vert(fvcell_type::fvcell& cell, double& t_last, float dt_turb, const sed_view* sed = nullptr,
                      const transport_view* transport = nullptr);
/// Vertical fluxes through the interior layer faces of every column: volume flux from continuity,
/// upwinded advection, diffusion from Nu, then the settling of sediment (sed) and of tracers
/// (their settling velocities in ctrl).  Wprim and zface.cfl_dt as diagnostics.  Returns at once
/// for a record without layers (the external-mode copy).  Ends with a barrier.
void fvcell_vertflux(fvcell_type::fvcell& cell, float dt, const fvctrl_type::fvctrl* ctrl = nullptr,
                     const sed_view* sed = nullptr);

// Mode splitting (every thread) ------------------------------------------------------------------
//
// Cell side of one internal step of a mode-split run, in the driver's external loop: after the
// main record's sources, fvcell_reset_external_mode(ecell, cell), then the face reset, and per
// sub-step fvcell_spaceint / fvcell_drying_flux_adjust / fvcell_timeint_depth / fvcell_vertflux /
// fvcell_timeint on ecell with the sub-step's length (see fvface_mod.hpp for the full order).

/// Load the external-mode copy E from the main record M: copied when layered alike; a layered
/// column averaged into one depth-averaged cell (sources summed) with E's own bed friction,
/// whose explicit part is exchanged for M's friction on the bed layer in columns deeper than h3d.
/// With the internal step dt (> 0) that stress is bounded where the bed layer's friction is stiff
/// over the step (dt |Sf| > 1) to the bed layer's momentum per step.  Nothing when E has no cells
/// (no barrier); otherwise ends with a barrier.
void fvcell_reset_external_mode(fvcell_type::fvcell& ext, const fvcell_type::fvcell& main, float dt = 0.0f);
/// M.dh = E.U(1) - M.U(1) of each column.  Not part of the time loop.  Ends with a barrier.
void fvcell_correct_internal_mode(fvcell_type::fvcell& main, const fvcell_type::fvcell& ext);
/// Shift each layered column's momentum by the difference of E's depth-averaged momentum and its
/// own (zero in columns at most hwet deep).  Not part of the time loop.  Ends with a barrier.
void fvcell_correct_velocity(fvcell_type::fvcell& main, const fvcell_type::fvcell& ext);
/// sum(values * weights) / sum(weights), without a floor on the divisor.
float depth_average_1(std::span<const float> values, std::span<const float> weights);

// Sources (every thread) -----------------------------------------------------------------------

/// S = 0 and Sb = 0.  Ends with a barrier.
void fvcell_reset_source(fvcell_type::fvcell& cell);
/// Mb = 0.  Ends with a barrier.
void fvcell_reset_bed_source(fvcell_type::fvcell& cell);
/// The water-quality model's concentrations cc (nwq, NC3) into the water-quality components of
/// Uprim, and times the depth into U, when take is set (the model is active, not disabled and
/// updated in this step); otherwise nothing.  Every thread; ends with a barrier when it copies.
void fvcell_wq_update(fvcell_type::fvcell& cell, const fv::farray<double, 2>* cc, bool take);
/// Add the atmosphere's sources; take its surface friction velocity when it updated.  Ends with a
/// barrier when it does either.
void fvcell_atmos(fvcell_type::fvcell& cell, const atmos_view& atmos);
/// Physical source terms under their switches.  Ends with a barrier unless hydrodynamics are off.
/// biodrag: the water-quality model's biological bed drag per column, or null.
void fvcell_source(fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl, float dt,
                   const sed_view* sed = nullptr, const relax_view& relax = {},
                   const fv::farray<double>* biodrag = nullptr);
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

// Hydrodynamic restart files (serial) ------------------------------------------------------------

/// Write the restart file "<run>.rst" (overwrite) or "<run>_<hours>.rst" in the log folder: time,
/// NC2, NC3, NU, Zb(1:NC2), U(:, 1:NC3) as a plain byte stream; with EXTERNAL vertical mixing in a
/// layered record also the "_turb.rst" file, and the "_depth.rst" file of the depths' carried
/// changes.  Each file goes to a temporary file first and is
/// renamed when complete.  Errors under "fvcell_write_restart".
void fvcell_write_restart(fvcell_type::fvcell& cell, bool overwrite);
/// Read a restart file (and its turbulence file) into the record; nothing for a blank name.
/// With use_file_time the model time becomes the file's.  Errors under "fvcell_read_restart".
void fvcell_read_restart(fvcell_type::fvcell& cell, std::string_view fname, bool use_file_time);
/// The restart file name of the current model time (and the overwrite switch), and the
/// turbulence file name that belongs to a restart file name.
std::string restart_file_name(bool overwrite);
/// The restart file name of model time t [s].
std::string restart_file_name(bool overwrite, double t);
std::string turb_restart_file_name(std::string_view fname);
/// The depth file that belongs to a restart file name ("_depth.rst").
std::string depth_restart_file_name(std::string_view fname);

// Echo and debug dump --------------------------------------------------------------------------

/// Geometry echo: format "ASCII" to a text unit, "NETCDF" to the open geometry file id.
void fvcell_echo(const fvcell_type::fvcell& cell, int32_t unit, std::string_view format);
/// Append the state arrays to the open binary debug file.
void fvcell_wrt_debug(const fvcell_type::fvcell& cell, int32_t unit);

// Hydraulic structures (solver/fvcell_struct.cpp) ----------------------------------------------

/// Zone structures' flows (side A and B cells) and destratification sources into S; every zone
/// cell gets stat true.  Every thread calls it; one thread works; ends with a barrier (none when
/// hydrodynamics are disabled or there are no structures).
void fvcell_struct_source(fvcell_type::fvcell& cell, const fv::farray<fvstruct_type::fvstruct>& structs);
/// The sediment model's bed change deltazb (NC2 values): dZb = dZb0 + deltazb and Zb = Zb0 + dZb
/// in every column, then the ghost cells' beds from their real cells.  Nothing unless morphology
/// is coupled.  Every thread calls it; ends with a barrier.
void fvcell_update_bathy(fvcell_type::fvcell& cell, std::span<const float> deltazb);
/// Bed levels imposed by the bed-adjustment structures updated this step; true when any was
/// written.  Run by one thread.
bool fvcell_struct_update_bathy(fvcell_type::fvcell& cell, const fv::farray<fvstruct_type::fvstruct>& structs);
/// Bed levels of the external-mode copy (target) from the main record (source), real and ghost
/// columns.  Every thread calls it; a static loop ending with a barrier.
void fvcell_copy_bathy(fvcell_type::fvcell& target, const fvcell_type::fvcell& source);

// Density (every thread) -------------------------------------------------------------------------

/// Relative density anomaly sigma of every layer cell, ghost columns included, by the equation of
/// state (rhos: particle density of each sediment fraction [kg m-3]); a NaN in a real layer cell
/// is the error "NaN detected in density field in cell <n>" naming the 2D cell of the smallest
/// such layer cell.  Nothing when the record has no sigma.  Ends with a barrier.
void fvcell_density(fvcell_type::fvcell& cell, const fv::farray<float>& rhos);

}  // namespace fvcell_mod
