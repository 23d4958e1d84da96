// Hydraulic structures: construction of the structure list from the STRUCTURE blocks, the
// per-step update, flux limiting, the mass-flux carry over the external sub-loop, constituent
// fluxes and teardown; and the small views of the list that the cells, faces and outputs take.
//
// This build has no structure readers: a run without STRUCTURE blocks gets the empty list and
// every per-step routine passes through; a run with STRUCTURE blocks is refused at construction,
// naming the first block, instead of running without its structures.
//
// Threading: the per-step routines are called by every thread of the time loop's parallel
// region; the work runs on the master thread without a barrier at the end (the driver places
// the barriers).  Construction and teardown are serial.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/farray.hpp"
#include "structures/fvstruct_type.hpp"

namespace fvctrl_type {
struct fvctrl;
}
namespace fvgeo_type {
struct fvmesh;
}
namespace fvcell_type {
struct fvcell;
}
namespace fvface_type {
struct fvface;
}
namespace fvnode_type {
struct fvnode;
}
namespace fvatmos_type {
struct fvatmos;
}

namespace fvstruct_mod {

using struct_array = fv::farray<fvstruct_type::fvstruct>;

/// STRUCTURE LOGGING switch of the run.
extern bool logging;
/// Unit of the structure log; 0 while none is open.
extern int32_t slfid;

/// Rebuild the list from the configuration's STRUCTURE blocks.  Errors under "fvstruct_construct".
void fvstruct_construct(struct_array& structs, const fvctrl_type::fvctrl& ctrl,
                        const fvgeo_type::fvmesh& mesh, const fvface_type::fvface& face,
                        const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node);
/// Free the list and close the structure log.
void fvstruct_destruct(struct_array& structs);

/// Per-step update of the due structures (master thread; no barrier).  cell and face are the
/// main sets, or the external-mode copies inside the external sub-loop.
void fvstruct_update(struct_array& structs, const fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                     const fvatmos_type::fvatmos& atmos);
/// Final face fluxes of the flow structures for the mode's step dt [s] (master thread).
void fvstruct_limit_flux(struct_array& structs, const fvcell_type::fvcell& cell,
                         const fvface_type::fvface& face, float dt);
/// Accumulate the volume fluxes of one external sub-step dt_ext [s] (master thread).
void fvstruct_integrate_mass_flux(struct_array& structs, float dt_ext);
/// Volume fluxes := accumulated volume / internal step dt [s] (master thread).
void fvstruct_correct_mass_flux(struct_array& structs, float dt);
/// Constituent fluxes through the flow structures (master thread).
void fvstruct_flux_scalar(struct_array& structs);

// Views for the other subsystems ------------------------------------------------------------------

/// Location code of each structure, in list order (for the outputs).
std::vector<int32_t> fvstruct_locations(const struct_array& structs);
/// The 2D cells next to the nodestring parts of the flow structures (for the cells).
std::vector<int32_t> fvstruct_attached_cells(const struct_array& structs);

}  // namespace fvstruct_mod
