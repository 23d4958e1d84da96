// Face operations: construction of a face set, its geometry, boundary and nodestring lists,
// per-step states, pressure term and status, the inviscid flux entry points, automatic weirs,
// flux totals with the drying limit, bed updates, and the geometry echo and debug dump.
//
// Threading contract: the per-step operations (fvface_setu, fvface_pressure, fvface_facestat,
// fvface_flux_external_invisc, fvface_flux_internal_invisc, fvface_autoweir_flux,
// fvface_flux_total, fvface_drying_flux_adjust, fvface_update_bathy, fvface_copy_bathy,
// update_dz, update_dzb) must be called by every thread of the enclosing OpenMP parallel region:
// they share the faces out with orphaned `omp for schedule(static)` loops and meet at the
// barriers noted below.  Called outside a parallel region they run on the calling thread.  The
// set-up operations (construct, fill, lists, weirs, echo, dump) run on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "control/fvctrl_type.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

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
/// Mark boundary and structure faces.  Main set: (face, bcs, nullptr, structs); external-mode
/// set: (ext, nullptr, &main, structs).
void fvface_setbc(fvface_type::fvface& face, const std::vector<bc_input>* bcs, const fvface_type::fvface* other,
                  const std::vector<struct_input>* structs);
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

// Inviscid fluxes ------------------------------------------------------------------------------------

/// Depth-averaged Roe flux of the set, then the automatic weirs; `stokes` is the main set whose
/// Fwave drives the Stokes-drift face flux (external-mode sub-steps only).  Ends with a barrier.
void fvface_flux_external_invisc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl,
                                 const fvface_type::fvface* stokes = nullptr);
/// Inviscid flux of the main set in the time step: the Roe flux unless the run splits modes with
/// a depth-averaged external mode.  Ends with a barrier.
void fvface_flux_internal_invisc(fvface_type::fvface& face, const fvctrl_type::fvctrl& ctrl);
/// Inviscid flux limiter hook; does nothing.
void fvface_invisc_flux_limiter();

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
/// Face block of the debug dump: twelve unformatted records on the unit.
void fvface_wrt_debug(const fvface_type::fvface& face, int32_t unit);

}  // namespace fvface_mod
