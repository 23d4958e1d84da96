// Hydraulic structures: construction of the structure list from the STRUCTURE blocks, the
// per-step update under the operating controls, the flux functions, flux limiting, the mass-flux
// carry over the external sub-loop, constituent fluxes, the structure log and teardown; and the
// small views of the list that the cells, faces and outputs take.
//
// Threading: the per-step routines are called by every thread of the time loop's parallel
// region; the work runs on the master thread without a barrier at the end (the driver places
// the barriers).  Construction and teardown are serial.  Everything is single precision except
// model times.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/farray.hpp"
#include "structures/fvstruct_type.hpp"

namespace fvctrl_type {
struct fvctrl;
struct structur;
struct control_spec;
}  // namespace fvctrl_type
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
namespace fvdomain_type {
struct fvfieldsubset;
}
namespace fvstate_mod {
class archive;
}

namespace fvstruct_mod {

using struct_array = fv::farray<fvstruct_type::fvstruct>;
using fvstruct_type::fvstruct;

/// STRUCTURE LOGGING switch of the run.
extern bool logging;
/// Unit of the structure log; 0 while none is open.
extern int32_t slfid;

// Construction and teardown ---------------------------------------------------------------------

/// Rebuild the list from the configuration's STRUCTURE blocks.  Errors under "fvstruct_construct".
void fvstruct_construct(struct_array& structs, const fvctrl_type::fvctrl& ctrl,
                        const fvgeo_type::fvmesh& mesh, const fvface_type::fvface& face,
                        const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node);
/// Free the list and close the structure log.
void fvstruct_destruct(struct_array& structs);

/// One side ("A" or "B") of a mesh nodestring.  Errors under "process_nodestring".
void process_nodestring(fvstruct_type::fvstruct_nodestring& part, std::string_view id, std::string_view side,
                        const fvgeo_type::fvmesh& mesh, const fvnode_type::fvnode& node,
                        const fvface_type::fvface& face, const fvcell_type::fvcell& cell);
/// The cells whose centroids lie in a zone polygon (CSV file, or the GIS ZN regions when the file
/// name is blank).  Errors under "process_polygon".
void process_polygon(fvstruct_type::fvstruct_zone& part, std::string_view id, std::string_view polygon_file,
                     const fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh);

// Readers of construction ------------------------------------------------------------------------

/// Flux part of a flow structure; nu is the cell set's number of conserved variables.
void process_flux_function(fvstruct& s, const fvcell_type::fvcell& cell, const fvctrl_type::structur& blk,
                           int32_t nu);
/// Size one side's flow properties: n faces or cells, n3 layer columns in all, nu variables.
void process_flow_properties(fvstruct_type::fvstruct_flow_properties& p, int32_t n, int32_t n3, int32_t nu);
/// Flux matrix from a matrix file.  Errors under "populate_struct_matrix".
void populate_struct_matrix(std::string_view fname, fvstruct_type::fvstruct_flux_table& table);
void process_struct_blockage(fvstruct& s, const fvctrl_type::structur& blk);
void process_struct_energy(fvstruct& s, const fvctrl_type::structur& blk);
void process_scalar_function(fvstruct& s, const fvctrl_type::structur& blk);
void process_source_sink(fvstruct& s, const fvcell_type::fvcell& cell);
void process_zb_adjust(fvstruct& s, const fvctrl_type::structur& blk, const fvcell_type::fvcell& cell,
                       const fvgeo_type::fvmesh& mesh);
void process_destrat(fvstruct& s, const fvctrl_type::structur& blk, const fvcell_type::fvcell& cell);

/// Structure geometry echo: "INITIALISE", "NODESTRING" (with the structure and cells), "CLOSE".
void echo_spatial(std::string_view action, const fvstruct* s = nullptr, const fvcell_type::fvcell* cell = nullptr);

// Operating controls ------------------------------------------------------------------------------

/// Set up one control; next is the first nodestring part still free for FLOW samples.
void process_struct_control(fvstruct_type::fvstruct_control& c, fv::farray<fvstruct_type::fvstruct_nodestring>& parts,
                            int32_t& next, const fvctrl_type::control_spec& blk, const fvgeo_type::fvmesh& mesh,
                            const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                            const fvnode_type::fvnode& node);
/// Set up the sample of a SAMPLE, SAMPLE_RULE, TARGET_RULE or TRIGGER control.
void initialise_control_sample(fvstruct_type::fvstruct_control& c,
                               fv::farray<fvstruct_type::fvstruct_nodestring>& parts, int32_t& next,
                               const fvctrl_type::control_spec& blk, const fvgeo_type::fvmesh& mesh,
                               const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                               const fvnode_type::fvnode& node);
/// Evaluate one control at the model time (sample, new state, log rows).  Errors under "do_control".
void do_control(fvstruct_type::fvstruct_control& c, std::string_view name, const fvcell_type::fvcell& cell,
                const fvface_type::fvface& face);
/// Oxygen saturation [%] from temperature [degC], salinity [psu] and oxygen.
float calc_dosat(float temp, float sal, float oxy);
/// Append one row to the structure log.  Errors under "struct_log".
void struct_log(std::string_view operation, std::string_view name, float value, float target, float state);

// Per-step routines (master thread, no barrier) ------------------------------------------------

/// Per-step update of the due structures.  cell and face are the main sets, or the external-mode
/// copies inside the external sub-loop.
void fvstruct_update(struct_array& structs, const fvcell_type::fvcell& cell, const fvface_type::fvface& face,
                     const fvatmos_type::fvatmos& atmos);
/// The first update of the priming, made before the initial state is set (its bed changes are
/// wanted; its log rows, written from empty cells, are not): fvstruct_update with logging held.
void fvstruct_update_silent(struct_array& structs, const fvcell_type::fvcell& cell,
                            const fvface_type::fvface& face, const fvatmos_type::fvatmos& atmos);
/// Write the structures' held state into a (or read it back: a.reading()), everything a
/// structure carries from one step to the next; a list of other structures fails the archive.
void fvstruct_state(fvstate_mod::archive& a, struct_array& structs);
/// Start every structure's and control's schedule again at the model time, with the controls at
/// their set-up states, their windows empty and their triggers off, so that the next update acts
/// on the cells as they are now (the primed initial state) rather than on those of an earlier one.
void fvstruct_restart_schedule(struct_array& structs);
/// Final face fluxes of the flow structures for the mode's step dt [s].
void fvstruct_limit_flux(struct_array& structs, const fvcell_type::fvcell& cell,
                         const fvface_type::fvface& face, float dt);
/// Accumulate the volume fluxes of one external sub-step dt_ext [s].
void fvstruct_integrate_mass_flux(struct_array& structs, float dt_ext);
/// Volume fluxes := accumulated volume / internal step dt [s].
void fvstruct_correct_mass_flux(struct_array& structs, float dt);
/// Constituent fluxes through the flow structures.
void fvstruct_flux_scalar(struct_array& structs);

// Compute-library hand-over (serial, at the library's start) -------------------------------------

/// Register the arrays the library's kernels read: each nodestring part's faces, NL and fsign,
/// each flux part's FA and FB.  status is passed to every registration and not examined.
void fvstruct_fvcregisterobject(struct_array& structs, int32_t& status);
/// Build the subset of the cell and face values at the structures (cells and faces are the main
/// sets, or the external-mode copies); the subset keeps pointers to their arrays.
void construct_fvfs_struct_update(struct_array& structs, fvcell_type::fvcell& cell, fvface_type::fvface& face,
                                  fvdomain_type::fvfieldsubset& subset);

// Parts of the update, one structure each --------------------------------------------------------

void do_adjust_bathy(fvstruct& s);
void do_bathy_database(fvstruct& s);
/// Raw side fluxes of one due flow structure.
void do_flux(fvstruct& s, const fvcell_type::fvcell& cell, const fvface_type::fvface& face);
void do_nlswe(fvstruct& s, const fvface_type::fvface& face);
void do_solid_wall(fvstruct& s);
void do_weir(fvstruct& s);
void do_flux_matrix(fvstruct& s);
void do_timeseries(fvstruct& s);
void do_porous(fvstruct& s);
void do_wave_pump(fvstruct& s);
void do_culvert(fvstruct& s);
void do_blockage(fvstruct& s);
void do_energy_loss(fvstruct& s);
void do_momentum_flux(fvstruct& s);
/// One update of a destratification unit.  Errors under "do_destrat".
void do_destrat(fvstruct& s, const fvcell_type::fvcell& cell, const fvatmos_type::fvatmos& atmos);
/// The limiting of one structure over the mode's step dt [s] (then energy-loss momentum and
/// blockage cap).
void do_flux_limit(fvstruct& s, const fvface_type::fvface& face, float dt);
void apply_energy_loss(fvstruct& s);
void apply_blockage(fvstruct& s);
void check_volume_limit(fvstruct& s, float dt);
void apply_volume_limit(fvstruct& s);
/// Outflow concentrations of a structure's scalar function.
void do_scalar_function(const fvstruct& s, std::span<const float> cin, std::span<float> cout);

// Flow properties, spreading and vertical helpers -------------------------------------------------

void update_flow_properties_ns(fvstruct_type::fvstruct_flow_properties& p, const fvcell_type::fvcell& cell,
                               const fvstruct_type::fvstruct_nodestring& part,
                               const fvstruct_type::fvstruct_vdistr& vdistr);
void update_flow_properties_zn(fvstruct_type::fvstruct_flow_properties& p, const fvcell_type::fvcell& cell,
                               const fvstruct_type::fvstruct_zone& part,
                               const fvstruct_type::fvstruct_vdistr& vdistr);
/// Layer weights w of one column (top first) from the side's distribution.
void calculate_profile_weights(std::span<float> w, const fvstruct_type::fvstruct_vdistr& vdistr, float zsurf,
                               std::span<const float> dz);
/// Layer (from the top) holding z in the coordinate kind; 0 for a dry column.
int32_t calculate_vertical_cell(float z, int32_t kind, float wl, std::span<const float> dz);
/// Vertical average of a layer profile (method 0..6) over limits; NaN when undefined.
float vertav_profile(std::span<const float> values, int32_t method, std::array<float, 2> limits, bool interface,
                     float wl, float depth, std::span<const float> dz);

/// Spread a total over the faces of a nodestring side: F(i) or F(:, i) (rows 1..m of F get
/// totals(1..m)), by segment length x depth^1.5, or by length when the side is dry.
void nodestring_distribute_flux_scal(fv::farray<float, 2>& F, int32_t row, float total,
                                     const fvstruct_type::fvstruct_nodestring& part,
                                     const fvstruct_type::fvstruct_flow_properties& p);
void nodestring_distribute_flux_vec(fv::farray<float, 2>& F, int32_t row0, std::span<const float> totals,
                                    const fvstruct_type::fvstruct_nodestring& part,
                                    const fvstruct_type::fvstruct_flow_properties& p);
/// The same over the cells of a zone side, by area x depth^1.5, or by area when dry.
void zone_distribute_flux_scal(fv::farray<float, 2>& F, int32_t row, float total,
                               const fvstruct_type::fvstruct_zone& part,
                               const fvstruct_type::fvstruct_flow_properties& p);
void zone_distribute_flux_vec(fv::farray<float, 2>& F, int32_t row0, std::span<const float> totals,
                              const fvstruct_type::fvstruct_zone& part,
                              const fvstruct_type::fvstruct_flow_properties& p);

// Views for the other subsystems ------------------------------------------------------------------

/// Location code of each structure, in list order (for the outputs).
std::vector<int32_t> fvstruct_locations(const struct_array& structs);
/// The 2D cells next to the structures' own nodestring parts (for the cells' structure marks).
std::vector<int32_t> fvstruct_attached_cells(const struct_array& structs);
/// Number of nodestring parts that are a structure's own sides (2 on nodestrings, else 0); the
/// parts of FLOW samples follow them.
int32_t own_nodestring_parts(const fvstruct& s);

}  // namespace fvstruct_mod
