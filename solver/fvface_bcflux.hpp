// Boundary face fluxes: face terms that come from boundary data rather than from the face
// states.  The wave boundaries give the Stokes-drift transport through each face and the jump of
// the radiation stress across it (into the face field Fwave); a transport-mode boundary gives
// the volume flux of every face, which overwrites the inviscid volume flux and the face's
// time-step limits.
//
// The faces see a boundary condition through a small view built once after the boundary
// construction (fvbc_mod::bcflux_items).
//
// Threading: fvface_bc_flux is called by every thread of the time loop's parallel region; each
// pass shares the faces out in an orphaned static loop that ends with a barrier.  The smallest
// wet-face limit of the transport pass is a min-reduction, so it does not depend on the number
// of threads.  No allocation.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/farray.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvface_mod {

/// What the face terms read of one boundary condition.
struct bcflux_item {
  int32_t code = 0;                       ///< type code (501 WAVE, 1101 WAVE_COUPLED, 1201 TRANSPORT)
  const bool* updated = nullptr;          ///< refreshed in this step
  const fv::farray<float>* x1 = nullptr;  ///< TRANSPORT: volume flux of each 3D face at the current time
};

/// Smallest advective time-step limit over the wet faces in the last transport pass [s]; 9999
/// when there were none.  Shared by all threads, kept between calls.
extern float min_cfl_dt;

/// Wave and transport face terms of every condition in list order (main face and cell sets).
void fvface_bc_flux(fvface_type::fvface& face, std::span<const bcflux_item> bcs,
                    const fvcell_type::fvcell& cell);
/// Face source hook; does nothing.
void fvface_source();

}  // namespace fvface_mod
