// Face operations: construction of a face set, its geometry, boundary and nodestring lists,
// per-step states, pressure term and status, the inviscid flux entry points, automatic weirs,
// flux totals with the drying limit, the mode-split coupling, bed updates, and the geometry echo
// and debug dump.
//
// Threading contract: the per-step operations (fvface_setu, fvface_pressure, fvface_facestat,
// fvface_flux_external_invisc, fvface_flux_internal_invisc, fvface_autoweir_flux,
// fvface_flux_total, fvface_drying_flux_adjust, the four mode-split operations,
// fvface_update_bathy, fvface_copy_bathy, update_dz, update_dzb) must be called by every thread
// of the enclosing OpenMP parallel region: they share the faces out with orphaned
// `omp for schedule(static)` loops and meet at the barriers noted below.  Called outside a
// parallel region they run on the calling thread.  The set-up operations (construct, fill,
// lists, weirs, echo, dump) run on one thread.
//
// Mode splitting, face side of one internal step (the driver's external loop), all threads:
//   fvface_pressure(face, ...); fvface_flux_internal_invisc(face, ctrl)   layer flux of the main set
//   ... cell sources; one thread clears `exit` (a shared bool); barrier
//   fvcell_reset_external_mode(ecell, cell); fvface_reset_external_mode(ext, face)
//   ... external states: ghosts, uprim, fvface_setu(ext, ecell), fvface_facestat(ext), cell status
//   per sub-step of length dts:
//     fvface_flux_external_invisc(ext, ctrl, &face); one thread picks dts
//     fvface_integrate_invisc_flux(ext, dts, exit); fvface_flux_total(ext); barrier (or the
//       structure face flows, which begin with one: the totals end without a barrier)
//     fvcell_spaceint, fvface_drying_flux_adjust(ext, ecell, dts), fvcell_drying_flux_adjust,
//       fvcell_timeint_depth, fvcell_vertflux, fvcell_timeint on ecell with dts
//     leave when the summed sub-steps exceed dt - dts or `exit` is set, else new external states
//   one thread sets dt = summed sub-steps; barrier
//   fvface_average_invisc_flux(ext, dt); fvface_correct_internal_mode(face, ext)
//   ... scalar fluxes, fvface_flux_total(face), barrier, and the main cell step with dt
//       (fvcell_spaceint ... fvcell_timeint_depth, fvcell_turb_vert, fvcell_vertflux, fvcell_timeint)
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvstruct_type {
struct fvstruct;
}
namespace fvnode_type {
struct fvnode;
}

namespace fvcell_mod {
class bed_face_steps;
}

namespace fvface_mod {

// Construction -----------------------------------------------------------------------------------

/// Build an empty face set for counts = (2D faces, 3D faces): nu conserved variables (3 for the
/// external-mode set, ext true).  Arrays follow the global switches; errors "allocate error".
void fvface_construct(fvface_type::fvface& face, std::array<int32_t, 2> counts, int32_t nu,
                      const fvctrl_type::fvctrl& ctrl, bool ext = false);
/// Release every array and entry; zero the scalars.
void fvface_destruct(fvface_type::fvface& face);

// Geometry ---------------------------------------------------------------------------------------

/// Lay out the layer faces and compute the fixed geometry from the mesh edges and the cell set.
/// node_idx2 maps a 3D vertex to its 2D vertex; unallocated means the identity (depth-averaged).
void fvface_fill(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh, const fv::farray<int32_t>& node_idx2,
                 const fvcell_type::fvcell& cell);
/// The centroid of 2D face i: fvface.ctrd, or from its vertices when the run has released it.
std::array<double, 2> face_centre(const fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh,
                                  const fv::farray<int32_t>& node_idx2, int32_t i);
/// Face layer thicknesses from the cells (a missing side takes the other's); ends with a barrier.
void update_dz(fvface_type::fvface& face, const fvcell_type::fvcell& cell);
/// Bed step of every (layer) face from Zb; ends with a barrier unless the set has no dZb.
void update_dzb(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh);

// Nodestring and boundary lists ------------------------------------------------------------------

/// What the boundary marking needs of one boundary condition, in list order.
struct bc_input {
  int32_t type = 0;              ///< type code; below 200 an open boundary acting on faces (101 Q)
  std::vector<int32_t> ns;       ///< mesh nodestring number of each nodestring part
  bool diffusion = true;         ///< false for Q boundaries: no scalar diffusion at their faces
};
/// What the boundary marking needs of one structure: the 2D faces of each nodestring part.
struct struct_input {
  std::vector<std::vector<int32_t>> ns_faces;
};

/// Give every 2D face that is a nodestring segment its (nodestring, segment) entry.
void fvface_getnodestr(fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh,
                       const fv::farray<int32_t>& node_idx2);
/// Mark boundary and structure faces.  Main set: (face, bcs, nullptr, structs, NC3 of its
/// cells, so the ghost side of a boundary face is known); external-mode set: (ext, nullptr,
/// &main, structs).
void fvface_setbc(fvface_type::fvface& face, const std::vector<bc_input>* bcs, const fvface_type::fvface* other,
                  const std::vector<struct_input>* structs, int32_t nc3 = 0);
/// Wall image of a state: normal momentum reversed, tangential kept.
std::vector<float> rsbc(std::span<const float> U, std::array<float, 2> n);
/// Image with both momentum components reversed.
std::vector<float> rnsbc(std::span<const float> U);

// Per-step states, pressure and status -------------------------------------------------------------

/// First-order face states from the cells, wall images, parallel transport, primitive states
/// and layer thicknesses.  Barriers inside and at the end.
void fvface_setu(fvface_type::fvface& face, const fvcell_type::fvcell& cell);
/// Face pressure term dP from the atmospheric pressure difference (mslp per 2D cell [Pa]; null
/// when there is no atmosphere).  Ends with a barrier.
void fvface_pressure(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fv::farray<float>* mslp);
/// Wet/dry status of every face from the surface depths and the boundary status.  Ends with a barrier.
void fvface_facestat(fvface_type::fvface& face);
/// Second-order states ULk/URk from the cells' values reconstructed at each face's edge (Uk),
/// wall images and parallel transport as fvface_setu; nothing without ULk.  Ends with a barrier
/// (unless there is no ULk).
void fvface_setuk(fvface_type::fvface& face, const fvcell_type::fvcell& cell);
/// fvface_setu then fvface_gradu (the vertex values set before), the gradients in the states'
/// pass where both run on the host.  Barriers as fvface_setu.  With status_ahead, where the
/// host's pass of depth and momentum sets the states and primitive states, it also finds each
/// face's new status from them (as fvface_facestat would) and keeps it in bit 1 of stat, bit 0
/// (the status until then, which is all its readers test) unchanged; returns whether it did,
/// for fvface_setuk_stat, which must follow before anything changes the states.  At first order
/// (no primitive states, no stored gradients, each face its own column) it sets the status
/// itself, ltrue holding bit 1 too: nothing reads the status before fvface_setuk_stat there.
/// With ask, where that pass is the host's of depth and momentum (setu3), it also finds the
/// predictor's Courant bound of the states it sets (courant_face over every face, the team's
/// minimum in ask->shortest, ask->found set), so that fvcell_mod's predictor need not read
/// them again.
struct courant_ask {
  bool waves = true;  // the speed with the waves' (fvcell_mod::step_rule::waves)
  float eps = 0.0f;   // speeds at or below it take no part
  bool found = false;
  float shortest = 0.0f;
};
bool fvface_setu_gradu(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                       bool status_ahead = false, courant_ask* ask = nullptr);

/// The predictor's Courant bound of one face of normal n and states a, b (depth and momentum):
/// best lowered to cfl_dx over the face's Roe speed (|u| + c, or |u| without the waves) where that
/// exceeds eps; a side at or below the dry depth has neither depth nor speed, so that a thin
/// side's velocity counts as little as there.
inline void courant_face(float& best, const float* n, const float* a, const float* b, float cfl_dx, float hdry,
                         float g, bool waves, float eps) {
  const float nx = n[0], ny = n[1];
  const float hL = a[0] > hdry ? a[0] : 0.0f, hR = b[0] > hdry ? b[0] : 0.0f;
  const float unL = hL > 0.0f ? (nx * a[1] + ny * a[2]) / hL : 0.0f;
  const float unR = hR > 0.0f ? (nx * b[1] + ny * b[2]) / hR : 0.0f;
  const float sL = std::sqrt(hL), sR = std::sqrt(hR);
  const float u = (unL * sL + unR * sR) / (sL + sR + eps);
  const float s = waves ? std::fabs(u) + std::sqrt(0.5f * g * (hL + hR)) : std::fabs(u);
  if (s > eps) best = std::min(best, cfl_dx / s);
}

/// Depths at or below this give the face states zero primitive velocities.
inline constexpr float primitive_floor = 1.1920929e-05f;

/// A face side's primitive state p from its state u (depth first, nu values) and side bed zb:
/// the level, then the velocities (none at or below primitive_floor).
inline void primitive_state(float* p, const float* u, float zb, int32_t nu) {
  const float h = u[0];
  p[0] = h + zb;
  if (h > primitive_floor) {
    for (int32_t k = 1; k < nu; ++k) p[k] = u[k] / h;
  } else {
    for (int32_t k = 1; k < nu; ++k) p[k] = 0.0f;
  }
}

/// Whether the face states of a depth-averaged record of depth and momentum are the host face
/// pass's: copies of the faces' cells' states (the wall image at a side without a cell) and,
/// on the faces active at the previous status, their primitive states from the faces' side beds
/// (Zb(1:2, face)) with primitive_floor.  Readers of those states may then take them from the
/// cells instead.
bool fvface_states_of_cells(const fvface_type::fvface& face, const fvcell_type::fvcell& cell);

/// A face's primitive states as the reconstruction reads them: at second order on the host, a
/// face active at the last status takes each side's from its state (UL, UR: depth and momentum)
/// and side bed, the face pass's operations (so its bits), and the face pass does not store
/// them; an idle face its stored ones, those of the last pass that found it active.
struct face_primitives {
  const fv::flogical* stat = nullptr;  // null: the stored states only
  const float* UL = nullptr;           // rows of three
  const float* UR = nullptr;
  const float* zb = nullptr;  // 2 per face: the side beds [m]
  const float* ULp = nullptr;  // nu per face
  const float* URp = nullptr;
  size_t nu = 3;
  /// Side 0 (left) or 1 (right) of face row f (0-based): level, velocities.
  std::array<float, 3> operator()(size_t f, int side) const {
    if (stat != nullptr && (stat[f] & 1) != 0) {
      std::array<float, 3> p;
      primitive_state(p.data(), (side == 0 ? UL : UR) + 3 * f, zb[2 * f + side], 3);
      return p;
    }
    const float* p = (side == 0 ? ULp : URp) + nu * f;
    return {p[0], p[1], p[2]};
  }
};
/// The face_primitives of a face set (its stored states only but at second order on the host).
face_primitives fvface_primitives(const fvface_type::fvface& face, const fvcell_type::fvcell& cell);

/// fvface_setuk then fvface_facestat, the status in the same pass in a depth-averaged set; with
/// steps (which fvcell_mod::reconstruct_half_step left to its caller), the faces' side beds and
/// steps too; with status_ahead (fvface_setu_gradu's result), the status it left in bit 1 of
/// stat, and at first order the status as it stands unless the sheets moved the faces' depths
/// after (bed_sides).  Ends with a barrier.
void fvface_setuk_stat(fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                       const fvcell_mod::bed_face_steps* steps = nullptr, bool status_ahead = false);

// Material properties, gradients, scalar and viscous fluxes, horizontal mixing ---------------------

/// Horizontal eddy viscosity and scalar diffusivity of every face from the global settings and
/// the MATERIAL blocks, the mean of its two cells' values: Dv and Ds of the CONSTANT models,
/// coefficients and limits of the others (each only where allocated).  Serial, once, main set.
void fvface_matprops(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvctrl_type::fvctrl& ctrl);
/// Face gradients gradU (entry 1 of the water level) and gradUp from the jump across each face and
/// the vertex difference along it.  Every thread; one barrier at the end in every case.
void fvface_gradu(fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// Bed gradient of every 2D face (when gradZb and grad_wts exist); barrier after its loop only.
void fvface_gradzb(fvface_type::fvface& face, const fvnode_type::fvnode& node);
/// (b - a) w1 + (d - c) w2: one component of a face gradient.
float grad(float a, float b, float c, float d, float w1, float w2);
/// Scalar advective fluxes (entries 4..NU of FiL/FiR), with Stokes drift on a depth-averaged set
/// when it is included.  Barrier at the end (none with hydrodynamics disabled).
void fvface_flux_scalar(fvface_type::fvface& face);
/// Bounds of the second-order scalar side values that the scalar fluxes of a step of length dt
/// carry, run before them on the main set: each cell's side concentrations are held within the
/// range of the cell and the cell across each side, and a cell whose outflow carries, at those
/// concentrations, more or less of a scalar than the water it keeps can balance without leaving
/// the range of the cell and its neighbours has its outflow concentrations drawn towards its own,
/// just so far that what stays is in range.  Writes the scalar entries of the cells' own sides of
/// ULk/URk; nothing at first order.  Barrier at the end.
void fvface_limit_scalar_sides(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt);
/// Scalar fluxes out of the columns that a step of length dt passes through, after the scalar
/// fluxes: on a layered set under mode splitting (whose internal step carries the external mode's
/// averaged flows, with no drying limit of its own) a column whose outflow over the step exceeds
/// the water it holds at its start sends out its water mixed with its inflow.  Writes the scalar
/// fluxes of those columns' outflow faces.  Barrier first; at the end when it changed anything.
void fvface_scalar_through_flow(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt);
/// Stokes-drift transport and radiation-stress terms added to FiL/FiR 1..3 of a depth-averaged
/// set.  Barrier first; none after (the caller's closing barrier follows).
void fvface_stokes_flux(fvface_type::fvface& face, const fv::farray<float, 2>& Fwave);
/// Viscous and diffusive fluxes Fv with the limits Pe_dt, then the diffusivity limiter of
/// ctrl.diffusivity_limiter_dt.  Nothing without viscous terms; barriers after each loop.
void fvface_flux_visc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl);
/// Horizontal eddy viscosity Dv and diffusivity Ds by the momentum and scalar mixing models;
/// dt [s] for the warm-up diffusivity.  Ends with a barrier with viscous terms; without them it
/// writes nothing and meets at no barrier.
void fvface_turb_horiz(fvface_type::fvface& face, float dt);

// Inviscid fluxes ------------------------------------------------------------------------------------

/// Depth-averaged Roe flux of the set, then the automatic weirs; `stokes` is the main set whose
/// Fwave drives the Stokes-drift face flux (external-mode sub-steps only).  Ends with a barrier.
/// With totals (the caller's word that nothing else changes the inviscid fluxes before their
/// totals), also fvface_flux_total's work in the same pass, while each block's fluxes are in the
/// cache, where a set of depth and momentum only without viscous fluxes takes it there: returns
/// whether it did.
bool fvface_flux_external_invisc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl,
                                 const fvface_type::fvface* stokes = nullptr, bool totals = false);
/// Inviscid flux of the main set in the time step: the Roe flux unless the run splits modes with
/// a depth-averaged external mode; totals as for fvface_flux_external_invisc.  Ends with a barrier.
bool fvface_flux_internal_invisc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl, bool totals = false);
/// Inviscid flux limiter hook; does nothing.
void fvface_invisc_flux_limiter();

// Mode-split coupling --------------------------------------------------------------------------------

/// Before the sub-steps: zero the external set's integrated fluxes and hand it the internal set's
/// dP and (with viscous terms) Fv(2:3) and Pe_dt, face by face when both sets are layered alike,
/// summed over the layers of each active 2D face (Pe_dt: the smallest) when the external set is
/// depth-averaged.  Nothing at all when ext has no faces; otherwise ends with a barrier.
void fvface_reset_external_mode(fvface_type::fvface& ext, const fvface_type::fvface& face);
/// In every sub-step: FiL_star += dt * FiL (and FiR_star), entries 1..3; sets `exit` when the
/// water that left a side since the reset exceeds 0.9 * its depth * CFL_dx.  `exit` must be one
/// variable shared by all threads; it is never cleared here.  Ends with a barrier; does nothing
/// on a set without FiL_star.
void fvface_integrate_invisc_flux(fvface_type::fvface& ext, float dt, bool& exit);
/// After the last sub-step: FiL = FiL_star / dt, FiR likewise, dt the summed sub-steps.  Ends with
/// a barrier; does nothing on a set without FiL_star.
void fvface_average_invisc_flux(fvface_type::fvface& ext, float dt);
/// Make the internal fluxes 1..3 agree with the averaged external ones: copied when both sets are
/// layered alike, else the difference spread over each 2D face's layers by thickness (mass over
/// the layers open on both sides, each side's momentum over its own layers).  Ends with a barrier.
void fvface_correct_internal_mode(fvface_type::fvface& face, const fvface_type::fvface& ext);
/// sum(a(j) w(j), j over a) / sum(w); no guard against a zero weight sum.
float depth_average_1(std::span<const float> a, std::span<const float> w);
/// r(k) = sum_j a(k, j) w(j) / sum(w), r of the first extent of a.
void depth_average_2(std::span<float> r, const fv::farray<float, 2>& a, std::span<const float> w);

// Automatic weirs ------------------------------------------------------------------------------------

/// Mark the faces whose crest (both vertex levels) stands autoweir_hmin above the bed on both
/// sides.  node_Zb: bed level per 2D vertex; node_idx2 as for fvface_fill.
void fvface_init_autoweir(fvface_type::fvface& face, const fv::farray<float>& node_Zb,
                          const fv::farray<int32_t>& node_idx2);
/// Cap the Roe mass flux of weir faces by the weir law.  Barrier first.
void fvface_autoweir_flux(fvface_type::fvface& face);

// Totals, drying limit, bed ---------------------------------------------------------------------------

/// FL, FR = L * (FiL + Fv, FiR - Fv), rotated back on spherical meshes with parallel transport.
/// No barrier at the end (barriers around the rotation).
void fvface_flux_total(fvface_type::fvface& face);
/// fvface_flux_total's work on the faces f0 .. f1 (from 1) of a set of depth and momentum only
/// without viscous fluxes or parallel transport.
void fvface_flux_total3(fvface_type::fvface& face, int32_t f0, int32_t f1);
/// Cut the fluxes draining cells whose rt is below 0.9999999; deterministic whatever the thread
/// count (see docs/solver.md).  Ends with a barrier.
void fvface_drying_flux_adjust(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt);
/// Side bed levels from the cells, then the bed steps.  Ends with a barrier.
void fvface_update_bathy(fvface_type::fvface& face, const fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh);
/// Copy the side bed levels of the layered set into the external-mode set; its bed steps.
void fvface_copy_bathy(fvface_type::fvface& ext, const fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh);

// Echo and debug dump ----------------------------------------------------------------------------------

/// Face part of the geometry echo: format "NETCDF" (file is an open NetCDF id, in data mode) or
/// "ASCII" (file is an open formatted unit).
void fvface_echo(const fvface_type::fvface& face, int32_t file, std::string_view format);
/// Face block of the debug dump: twelve unformatted records on the unit; the face gradients that
/// the set does not store worked out from its states with node's values (when given).
void fvface_wrt_debug(const fvface_type::fvface& face, int32_t unit, const fvnode_type::fvnode* node = nullptr);

// Hydraulic structures (solver/fvface_struct.cpp) ----------------------------------------------

/// Write the final side fluxes of every nodestring structure into the face fluxes and check that
/// what leaves one side arrives on the other (mode: 2 internal step, 1 external sub-step).  A
/// barrier, one thread's work, a barrier.  Errors under "fvface_structflux".
void fvface_structflux(fvface_type::fvface& face, const fv::farray<fvstruct_type::fvstruct>* structs, int32_t mode);

}  // namespace fvface_mod
