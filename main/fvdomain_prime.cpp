// Initial-condition priming: the fixed sequence that brings every object into the state the first
// time step expects (bed geometry, initial state, boundary and atmospheric forcing at the start
// time, primitive variables, ghost cells, vertex and face states, sources of the first step), then
// the bound checks on the primed state.  Runs on the initial thread, outside any parallel region
// (the barriers and single sections of the per-step routines then involve that thread only), but
// for the state sequence of the steps, which the team runs as it runs it in every step.
#include "atmosphere/fvatmos_mod.hpp"
#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "main/fvdomain_detail.hpp"
#include "main/fvdomain_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "sediment/fvsed_mod.hpp"
#include "solver/fvcell_bc.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"
#include "structures/fvstruct_mod.hpp"
#include "wq_coupling/fvwq_mod.hpp"

namespace fvdomain_mod {

void init_cond(fvdomain& d, const fvctrl& ctrl) {
  constexpr std::string_view sub = "init_cond";
  const auto failed = [&] { return fverror_mod::failed(sub); };
  using fvdomain_detail::node_view;
  fvlog_mod::message("Attempting to generate model initial conditions:", "(a)");

  // 2-4. Primitive variables, structures, then the full bed refresh (the mesh objects were just
  // built, so bathy_changed is set).
  // The cells hold no water yet: this update is made for the bed levels of the structures; its
  // flows and samples are made again on the primed state below.  The faces and vertices take
  // their beds from the cells' at the update after the initial conditions, and nothing before it
  // reads them: the cells' beds alone here.
  fvcell_mod::fvcell_calc_uprim(d.cell);
  fvstruct_mod::fvstruct_update_silent(d.structs, d.cell, d.face, d.atmos);
  if (failed()) return;
  fvbathyupdate(d, true);

  // 5-7. Default state (or restart), the ice restart, and the bed again: the initial conditions
  // may have changed it.
  fvcell_mod::fvcell_initialise(d.cell, ctrl);
  if (failed()) return;
  fvatmos_mod::fvatmos_initialise(d.atmos, d.cell, ctrl);
  if (failed()) return;
  // a bed restart of this time gives the cells their part of the bed's state before the bed
  // levels are set again
  if (auto* sed = dynamic_cast<fvsed_mod::fvsed*>(d.sed.get()); sed != nullptr && sed->constructed) {
    sed->restore_cell_state(d.cell.sed.dZb0.allocated() ? d.cell.sed.dZb0.data() : nullptr,
                            d.cell.sed.Mb.allocated() ? d.cell.sed.Mb.data() : nullptr);
    if (failed()) return;
  }
  d.bathy_changed = true;
  fvbathyupdate(d);
  // The held state of a restart: the inflows and rain held over an interval carry on from what the
  // run that wrote it delivered, on its schedule (the boundaries refreshed below are then
  // refreshed as that run refreshed them at this time).
  fvstate_mod::state_file held;
  const bool continued = read_held_state(held, ctrl);
  if (failed()) return;
  if (fvglobal_mod::t > ctrl.t) continue_boundary_schedules(d, ctrl);
  // The water quality was built at the start time: at a restart it is first due one interval after
  // the restart's time, as a model built then, so that the priming below does not make the
  // updates of the time before; its schedule from the start time is set after the priming.
  if (fvglobal_mod::t > ctrl.t && d.wq) d.wq->t_update = fvglobal_mod::t + d.wq->dt_update;
  restore_carries(d, held, ctrl);
  if (failed()) return;

  // 8-9. Layer thicknesses and primitive variables.
  const std::array<int32_t, 2> columns = {1, d.cell.NC2 + d.cell.NG2};
  fvcell_mod::fvcell_update_dz(d.cell, d.mesh, columns);
  fvcell_mod::fvcell_calc_uprim(d.cell);

  // 10-13. Boundaries at the start time, cell terms, atmosphere and water quality.
  bool changed = false;
  fvbc_mod::fvbc_update(d.bc, *d.bcv.grids, d.cell, d.node, changed);
  if (failed()) return;
  fvcell_mod::fvcell_cellbc(d.cell, d.bcv.cell_terms, d.dt);
  fvcellbc_mod::fvcell_gridbc(d.cell, d.bcv.grid_terms, *d.bcv.grids);
  fvatmos_mod::fvatmos_update(d.atmos, d.cell, d.bc, nullptr, true, false, {}, d.bcv.grids.get());
  if (failed()) return;
  fvwq_mod::fvwq_mod_update(d.wq.get(), d.cell, d.atmos, d.ptm.get(), ctrl);
  if (failed()) return;

  // 14-16. Initial conditions, layer thicknesses.
  fvcellbc_mod::set_ogcm_source(d.bcv.grid_terms, d.bcv.grids.get(), &d.face);
  fvcell_mod::fvcell_setic(d.cell, ctrl, fvatmos_mod::cell_view(d.atmos));
  fvcellbc_mod::set_ogcm_source({}, nullptr, nullptr);
  if (failed()) return;
  fvatmos_mod::fvatmos_setic(d.atmos, d.cell, ctrl);
  if (failed()) return;
  // Without hydrodynamics the prescribed state (transport file, gridded state) is the start.
  if (fvglobal_mod::transport_mode || fvglobal_mod::disable_hydros)
    fvcellbc_mod::fvcell_adjust(d.cell, d.bcv.grid_terms, *d.bcv.grids, d.mesh);
  fvcell_mod::fvcell_update_dz(d.cell, d.mesh, columns);

  // 17-19. Ghost cells, primitive variables, vertex and face states, reconstruction, status.
  const fvcell_mod::atmos_view av = fvatmos_mod::cell_view(d.atmos);
  fvcell_mod::fvcell_ghostbc(d.cell, d.bcv.ghosts.get(), d.face, d.mesh, av);
  if (failed()) return;
  // Primitive variables and densities first, then the state sequence of every step.
  fvcell_mod::fvcell_calc_uprim(d.cell);
  fvcell_mod::fvcell_density(d.cell, d.rhos);
  if (failed()) return;
  // The team shares its passes as in the time loop, with the same results on any team (the second
  // order's first side beds alone took a million-cell model a quarter of a second on one thread).
  const fvcell_mod::step_rule next = fvdomain_detail::next_step_rule(d, ctrl, false);
#pragma omp parallel
  fvdomain_detail::refresh_state(d.cell, d.face, d.node, av, next);
  if (failed()) return;
  // The structures again, on the initial state: their first flows and their controls' first
  // samples read the water the run starts with (the first update saw cells without water, and a
  // gate ruled by its level opened for its first interval on a level of 0 m).
  fvstruct_mod::fvstruct_restart_schedule(d.structs);
  fvstruct_mod::fvstruct_update(d.structs, d.cell, d.face, d.atmos);
  if (failed()) return;
  // A restart's structures take on the state they had in the run that wrote it.
  if (continued) restore_structures(d, held, ctrl);
  if (failed()) return;
  // Particles are placed against the initial state (a release at a depth or a sigma level takes
  // the water level the initial conditions set), so only once that state is complete.
  if (d.ptm) d.ptm->initialise();
  if (failed()) return;

  // 20-21. Sources and the first vertical turbulence of the first step, with the step's arguments
  // (under CONSTANT mixing this is the only time the sediment factor scales the coefficients).
  const fvcell_mod::sed_view* sedv = fvdomain_detail::sediment_view(d);
  fvcell_mod::fvcell_source(d.cell, ctrl, d.dt, sedv, d.bcv.relax, fvdomain_detail::wq_biodrag(d));
  fvcell_mod::fvcell_struct_source(d.cell, d.structs);
  fvcell_mod::fvcell_turb_vert(d.cell, d.next_turb, d.turb_dt, sedv, &d.bcv.transport);
  if (failed()) return;
  // a restart's first step reads the mixing of the step before it, as the run that wrote it did
  if (continued) restore_mixing(d, held, ctrl);
  if (failed()) return;

  // 22. Sediment initial state.
  if (fvglobal_mod::incl_sed[0] && d.sed) {
    d.sed->initialise();
    if (failed()) return;
  }

  // 23-24. Debug dump of step 0 and the bound checks of the primed state.
  wrt_debug_file(d, fvglobal_mod::debug);
  if (failed()) return;
  set_run_bounds(d);
  chkbnds(d, ctrl);
  if (failed()) return;
  fvlog_mod::message("Successfully generated model initial conditions.", "(a/)");
}

}  // namespace fvdomain_mod
