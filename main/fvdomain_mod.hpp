// The simulation driver's domain operations: construction of the domain in its fixed order
// (mesh objects, atmosphere, external turbulence, structures, boundaries, sediment, particles,
// water quality, initial conditions, outputs, CFL statistics and time control) and its teardown;
// the run with its one parallel time loop; one time step; time-step control and mode splitting;
// the run checks and diagnostic files; and the compute-library hand-over.
//
// Threading: construction, priming, the end of the run and teardown run on the initial thread.
// The time loop is one `omp parallel` region: every thread calls fvdomain_run_timestep and the
// routines below marked "every thread"; they share their loops with orphaned static `omp for`
// loops and meet at barriers, and serial work runs in single or master sections.  Errors raised
// during a step are held (fverrhold) and released at its end (fverrunhold), so all threads leave
// the loop together.  Results do not depend on the number of threads.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/fvstate_mod.hpp"
#include "main/fvdomain_type.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvctrl_type {
struct fvctrl;
}

namespace fvdomain_mod {

using fvctrl_type::fvctrl;
using fvdomain_type::fvdomain;

// Construction and teardown ---------------------------------------------------------------------

/// Build the domain from the run configuration.  Errors under "fvdomain_construct".
void fvdomain_construct(fvdomain& domain, int32_t rank, const fvctrl& ctrl);
/// Free the domain's parts in reverse order.  Errors under "fvdomain_destruct".
void fvdomain_destruct(fvdomain& domain);
/// The mesh settings of the run configuration.
fvgeo_mod::mesh_settings mesh_settings_of(const fvctrl& ctrl);
/// Mesh, working mesh, vertex, cell and face objects, grid maps, external-mode copies and the
/// geometry echo.  Errors under "init_dmn".
void build_dmn(fvdomain& domain, const fvctrl& ctrl);
/// Sediment set-up and the sediment densities.  Errors under "init_sed".
void init_sed(fvdomain& domain, const fvctrl& ctrl);
/// Particle-tracking set-up.  Errors under "init_ptm".
void init_ptm(fvdomain& domain, const fvctrl& ctrl);
/// Initial-condition priming.  Errors under "init_cond".
void init_cond(fvdomain& domain, const fvctrl& ctrl);

// The run -----------------------------------------------------------------------------------------

/// The time loop and the end of the run.  Errors under "fvdomain_run".
void fvdomain_run(fvdomain& domain, const fvctrl& ctrl);
/// One time step (every thread, entered together: it begins without a barrier).
void fvdomain_run_timestep(fvdomain& domain, const fvctrl& ctrl);
/// The sediment update with its bed-change flag (every thread, or serially).
void fvsedupdate(fvdomain& domain);
/// Spread a bed change to the cells, faces, nodes and external-mode copies (every thread).
/// False when nothing can move the bed and it returned at once, without a barrier.  With
/// cells_only it sets the cells' beds alone and leaves bathy_changed set: a full update must
/// follow before anything reads the faces', nodes' or copies' beds.
bool fvbathyupdate(fvdomain& domain, bool cells_only = false);

// Time-step control and mode splitting ---------------------------------------------------------

/// CFL pass of mode 1 (external or only faces) or 2 (internal faces and vertical); every thread.
/// The master thread's reduction ends it without a barrier: calc_timestep must follow.
void cfl_stats(fvdomain& domain, int32_t mode);
/// The step rule of a mode into dt: Courant factor times the CFL minimum, clamped to the limits
/// (smallest, largest) [s], landing on the transport records in transport mode; with lands, cut
/// to end on domain.land_at when it would pass it (domain.landing).  The master thread computes,
/// then a barrier; every thread calls it.  The cells the step integrates (stepped) learn whether
/// the smallest limit holds it above the stable step.
void calc_timestep(float& dt, fvdomain& domain, std::array<float, 2> limits, int32_t mode, bool lands,
                   fvcell_type::fvcell& stepped);
/// The internal (or only) step of the time step, ending on the next landing time when it would
/// pass it (every thread).
void internal_mode_timestep(fvdomain& domain, const fvctrl& ctrl);
/// The external sub-step and its bookkeeping; the sub-steps of a landing step fill it exactly
/// (every thread).
void external_mode_timestep(fvdomain& domain, const fvctrl& ctrl);
/// Advance the model time by dt, onto the landing time exactly after a landing step (every
/// thread).
void timeupdate(fvdomain& domain);
/// The external-mode sub-loop under mode splitting (every thread).
void external_loop(fvdomain& domain, const fvctrl& ctrl);

// Held state of a restart (main/fvdomain_state.cpp) --------------------------------------------------

/// A run continued from a restart at a later time: the atmosphere and the boundaries with an update
/// interval are due at the latest time of their schedules from the start time that the restart
/// time has reached, as in the run that wrote the restart, when the initial conditions first
/// refresh them.
void continue_boundary_schedules(fvdomain& domain, const fvctrl& ctrl);
/// Write "<restart>_state.rst" beside the hydrodynamic restart of this time: the structures' held
/// state, the interval carries of held inflows and rain and the step length (one thread).
void write_held_state(fvdomain& domain, bool overwrite);
/// Read the held state of the run's restart file into f; false (with a log line or a warning)
/// when there is none or it belongs to another time.
bool read_held_state(fvstate_mod::state_file& f, const fvctrl& ctrl);
/// The carries of held inflows and rain from f, before the boundaries and the atmosphere are first
/// refreshed (a warning when f holds other boundaries), and the length of the step that ended on
/// the restart, which the first step reads before it chooses its own.
void restore_carries(fvdomain& domain, const fvstate_mod::state_file& f, const fvctrl& ctrl);
/// The vertical diffusivities of the step that ended on the restart, after the first mixing update
/// on the initial state: the first step's sediment and particle updates read them, as the next step
/// of the run that wrote the restart did (a warning when f holds those of other layers).
void restore_mixing(fvdomain& domain, const fvstate_mod::state_file& f, const fvctrl& ctrl);
/// The structures' held state from f, after their first update on the initial state; false when f
/// holds none (or, with a warning, other structures).
bool restore_structures(fvdomain& domain, const fvstate_mod::state_file& f, const fvctrl& ctrl);

// Run checks and diagnostic files -----------------------------------------------------------------

/// NaN, stability-limit and z-layer surface checks (every thread).  Errors under "chkbnds".
void chkbnds(fvdomain& domain, const fvctrl& ctrl);
/// The run's own bounds of the level and the speed from its initial state (docs/solver.md,
/// "Runs that become unstable"); one thread, before the first bound check.
void set_run_bounds(fvdomain& domain);
/// The CFL statistics CSV file of a mode (1 "_ext_cfl_dt.csv", 2 "_int_cfl_dt.csv") in the log
/// folder.  Errors under "fvface_output_cfl".
void output_cfl(fvdomain& domain, int32_t mode);
/// Refuse at set-up, with "File name too long: " and the name, a run that would come to a file it
/// cannot open only later: the restarts of the hydrodynamics (with their temporary ".tmp" files),
/// the turbulence, ice, sediment and particle models at the start and end times, the record and
/// statistics files that outputs open during the run, the CFL statistics files.  Errors under
/// "check_file_names".
void check_file_names(const fvdomain& domain, const fvctrl& ctrl);
/// The binary state dump of the step (external: of the external sub-step) beside the control
/// file when debug is set (every thread).  Errors under "wrt_debug".
void wrt_debug_file(fvdomain& domain, bool debug, bool external = false);

// Compute library ---------------------------------------------------------------------------------

/// Start the compute library for the GPU or GPUCPU target.  Errors under "fvdomain_initFVC".
void fvdomain_initfvc(fvdomain& domain, const fvctrl& ctrl);
/// End the compute library.
void fvdomain_finalisefvc(fvdomain& domain);
/// GPU target: bring the subset's inputs at its indices from the device (packed, one copy).
void pullsubsetfields(fvdomain_type::fvfieldsubset& subset);
/// GPU target: send the subset's outputs at its indices to the device (packed, one copy).
void pushsubsetfields(fvdomain_type::fvfieldsubset& subset);
/// Free a subset's index lists and buffer.
void destruct_fvfieldsubset(fvdomain_type::fvfieldsubset& subset);
/// GPU target: pull the fields of the pull list and empty it.
void pulllistfields(fvdomain& domain);
/// GPU target: pull every device-modified field when an output of the kind is due.
void pullinputfieldswrtout(fvdomain& domain, fvout_mod::record_kind which);

}  // namespace fvdomain_mod
