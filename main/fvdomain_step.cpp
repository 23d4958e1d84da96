// One time step of the loop, run by every thread in lock step, with the sediment update and the
// spreading of a bed change.  The routines called share their own loops among the threads; the
// serial pieces are single or master sections between barriers.  Errors are held after each
// group of calls and released at the end of the step, so every thread reaches every barrier.
#include <algorithm>

#include "atmosphere/fvatmos_mod.hpp"
#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvc_fields.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_detail.hpp"
#include "main/fvdomain_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "output/fvout_mod.hpp"
#include "particles/fvptm_class.hpp"
#include "sediment/fvsed_mod.hpp"
#include "solver/fvcell_bc.hpp"
#include "solver/fvcell_bedslope.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_bcflux.hpp"
#include "solver/fvface_mod.hpp"
#include "structures/fvstruct_mod.hpp"
#include "wq_coupling/fvwq_mod.hpp"

namespace fvdomain_detail {

const fvcell_mod::sed_view* sediment_view(fvdomain_type::fvdomain& d) {
  // one view per thread: every thread of the team asks for it
  thread_local fvcell_mod::sed_view v;
  auto* sed = dynamic_cast<fvsed_mod::fvsed*>(d.sed.get());
  if (sed == nullptr || !sed->constructed) return nullptr;
  v = {&sed->ws, &sed->depfactor, &sed->beta, &sed->difffactor, &sed->pickup};
  return &v;
}

void refresh_state(fvcell_type::fvcell& cell, fvface_type::fvface& face, fvnode_type::fvnode& node,
                   const fvcell_mod::atmos_view& atmos, const fvcell_mod::step_rule& next,
                   fvatmos_type::fvatmos* ice) {
  fvcell_mod::fvcell_calc_uprim(cell);
  if (ice != nullptr && fvglobal_mod::incl_ice) fvatmos_mod::check_ice_formation(*ice, cell);
  fvnode_mod::fvnode_setu(node, node_view(cell));
  // At second order the first-order pass, which holds each face's depths, also finds its new
  // status for the second-order states' pass (which then reads no first-order states): nothing
  // between changes those states there (the first order's sheets move the faces' depths).
  // The same pass finds the predictor's Courant bound from the states it sets, where the
  // predictor runs and the rule does not fix the step: the predictor then reads no face.
  // At first order the same pass finds the status itself (nothing reads it in between).
  const bool host_o2 = fvglobal_mod::spat_order[0] == 2 && fvglobal_mod::hardware_target != 1;
  const bool bound = host_o2 && !fvglobal_mod::disable_hydros && next.lo != next.hi;
  fvface_mod::courant_ask ask{.waves = next.waves, .eps = fvcell_mod::predictor_eps};
  const bool ahead = fvface_mod::fvface_setu_gradu(face, cell, node, fvglobal_mod::hardware_target != 1,
                                                   bound ? &ask : nullptr);
  fvcell_mod::step_rule rule = next;
  rule.shortest_known = ask.found;
  rule.shortest = ask.shortest;
  // the faces' side beds and steps, where the one pass leaves them, in the second-order states' pass
  if (fvcell_mod::reconstruct_half_step(cell, face, node, rule, true)) {
    const fvcell_mod::bed_face_steps steps(cell, face);
    fvface_mod::fvface_setuk_stat(face, cell, &steps, ahead);
  } else {
    fvface_mod::fvface_setuk_stat(face, cell, nullptr, ahead);
  }
  fvcell_mod::fvcell_cellstat(cell, face, atmos);
}

bool depth_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, float dt, bool whole) {
  // Without a drying cell the drying limits cut no flux.
  if (fvcell_mod::fvcell_spaceint(cell, face, dt)) {
    fvface_mod::fvface_drying_flux_adjust(face, cell, dt);
    fvcell_mod::fvcell_drying_flux_adjust(cell, face);
  }
  if (whole && fvcell_mod::fvcell_column_steps(cell, face, dt)) return true;
  fvcell_mod::fvcell_timeint_depth(cell, dt);
  fvcell_mod::bed_slope_half_step(cell);
  return false;
}

}  // namespace fvdomain_detail

namespace fvdomain_mod {
using fvdomain_detail::mslp_of;
using fvdomain_detail::node_view;
using fverror_mod::fverrhold;

namespace {

bool sed_active() { return fvsed_class::ctrl != nullptr && fvsed_class::ctrl->ctrl_isactivated(); }

/// Some structure sets bed levels.
bool structures_set_beds(const fv::farray<fvstruct_type::fvstruct>& structs) {
  if (!structs.allocated()) return false;
  for (const fvstruct_type::fvstruct& s : structs) {
    if (s.adjust_zb) return true;
  }
  return false;
}

/// The sediment object's per-cell results changed on the host: the source and vertical-flux
/// kernels must receive them.
void flag_sediment_results(fvdomain& d) {
  auto* sed = dynamic_cast<fvsed_mod::fvsed*>(d.sed.get());
  if (sed == nullptr) return;
  fvc_fields::flag_each(sed->pickup, sed->depfactor, sed->difffactor, sed->ws, sed->beta);
}

/// The cell-term subset takes the boundary cells again after a moving source changed cell, and
/// the library receives the four lists.
void follow_moving_sources(fvdomain& d) {
  const auto copy = [](fv::farray<int32_t>& to, const fv::farray<int32_t>& from) {
    if (!from.allocated()) {
      to = fv::farray<int32_t>{};
    } else if (to.allocated() && to.size() == from.size()) {
      std::copy_n(from.data(), from.size(), to.data());  // in place: the library knows its address
    } else {
      to = from;
    }
  };
  copy(d.cellBC.cell_idx2, d.bc_update.cell_idx2);
  copy(d.cellBC.cell_idx3, d.bc_update.cell_idx3);
  if (fvglobal_mod::hardware_target != 1) return;
  for (fv::farray<int32_t>* a : {&d.bc_update.cell_idx2, &d.bc_update.cell_idx3, &d.cellBC.cell_idx2,
                                 &d.cellBC.cell_idx3}) {
    if (a->allocated() && a->size() > 0) fvcFlagFieldHostModifiedI(a->data());
  }
}

/// The model time has come within 1e-4 s (the 4-byte value widened) of a due time.
constexpr double due_tol = static_cast<double>(1.0e-4f);

}  // namespace

void fvsedupdate(fvdomain& d) {
  const bool err_on_entry = fverror_mod::errstat.load();
  if (!sed_active() || !d.sed) return;
  static bool updated;  // shared by the team
#pragma omp single
  {
    // The sediment update reads the host copies of these cell fields (only the GPU target
    // moves them).
    if (d.sed->will_update(d.dt)) {
      fvc_fields::pull_each(d.cell.dZ, d.cell.U, d.cell.Uprim, d.cell.Zb, d.cell.gradZb, d.cell.sed.Mb,
                            d.cell.zface.Nu, d.cell.wave);
    }
    d.sed->update(d.dt);
    updated = d.sed->isupdated();
    if (updated) flag_sediment_results(d);
    fverrhold();
    d.bathy_changed = d.bathy_changed || (updated && fvglobal_mod::morph_coupled);
  }
  if (updated) {
    fvcell_mod::fvcell_reset_bed_source(d.cell);
    if (fvsed_class::ctrl->ctrl_iscoupledbedrough()) {
      static fv::farray<float> ksa;  // shared by the team, filled by the master thread
#pragma omp master
      {
        if (ksa.size() != d.nc2) ksa.allocate(d.nc2);
        d.sed->getdat_1d(std::span<float>(ksa.data(), static_cast<size_t>(ksa.size())), "ksa", {});
      }
#pragma omp barrier
      fvcell_mod::fvcell_update_bot_rough(d.cell, std::span<const float>(ksa.data(), static_cast<size_t>(ksa.size())));
    }
  }
  if (!err_on_entry) {
    fverror_mod::fverrunhold();
    fverror_mod::fverrchk("fvsedupdate");
  }
#pragma omp barrier
}

bool fvbathyupdate(fvdomain& d, bool cells_only) {
  // Without a sediment model or structures that set bed levels nothing moves the bed once it has
  // been spread: every thread returns at once (the flag was last written in a single section,
  // several barriers ago, so all read the same value).
  if (!d.bathy_changed && !sed_active() && !structures_set_beds(d.structs)) return false;
  // The cells take the sediment model's bed change when a sediment model with morphology runs,
  // then the bed levels that structures impose.
#pragma omp barrier
  if (d.bathy_changed && sed_active() && d.sed) {
    // the sediment model hands out the start of its one value per column
    const std::span<float> first = d.sed->getptr("deltazb");
    if (!first.empty()) {
      fvcell_mod::fvcell_update_bathy(d.cell, std::span<const float>(first.data(), static_cast<size_t>(d.nc2)));
    }
  }
#pragma omp single
  d.bathy_changed = fvcell_mod::fvcell_struct_update_bathy(d.cell, d.structs) || d.bathy_changed;
  if (!fvdomain_detail::team_decision([&] { return d.bathy_changed; }) || cells_only) return true;
  fvface_mod::fvface_update_bathy(d.face, d.cell, d.mesh);
  fvnode_mod::fvnode_update_bathy(d.node, node_view(d.cell));
#pragma omp barrier
  fvface_mod::fvface_gradzb(d.face, d.node);
#pragma omp barrier
  fvcell_mod::fvcell_gradzb(d.cell, d.face);
  if (fvglobal_mod::mode_split && d.ext.face.NF2 > 0) {
    fvcell_mod::fvcell_copy_bathy(d.ext.cell, d.cell);
    fvface_mod::fvface_copy_bathy(d.ext.face, d.face, d.mesh);
    fvnode_mod::fvnode_copy_bathy(d.ext.node, d.node);
  }
#pragma omp single
  d.bathy_changed = false;
  return true;
}

void fvdomain_run_timestep(fvdomain& d, const fvctrl& ctrl) {
  const fvout_mod::model_state state = fvdomain_detail::output_state(d, &d.out_wq);
  const fvcell_mod::sed_view* sedv = fvdomain_detail::sediment_view(d);

  // 1-2. Water quality (the loop's decision section ends with the barrier that starts the step).
  fvwq_mod::fvwq_mod_update(d.wq.get(), d.cell, d.atmos, d.ptm.get(), ctrl);
  fverrhold();
  // 3. Sediment.
  fvsedupdate(d);
  fverrhold();
  // 4. Particles (the device fields they read are pulled only on the GPU target).
  if (d.ptm) {
    // The particle update reads the host copies of the flow, the bed and the mixing, and in a
    // layered run the vertical velocity, which the vertical flux kernel writes.
    if (d.ptm->will_update()) {
      fvc_fields::pull_each(d.cell.dZ, d.cell.U, d.cell.Uprim, d.cell.Zb, d.cell.gradZb, d.cell.zface.Nu,
                            d.cell.Wprim);
    }
    d.ptm->update();
    fverrhold();
  }
  // 5-7. Bed change.
  const bool bed_moves = fvbathyupdate(d);

  // The atmosphere takes the forcing of this step's time when it is due, before the outputs, so
  // that they record the wind (pressure, rain, ...) that acts in the step; its sources follow at
  // 12.  (The pull list moves fields only on the GPU target.)
  fvatmos_mod::fvatmos_pullfieldlist(d.atmos, d.cell, d.bc, std::span<float*>(d.pull_list));
  pulllistfields(d);
  fvatmos_mod::fvatmos_update(d.atmos, d.cell, d.bc, nullptr, true, false, {}, d.bcv.grids.get());

  // 8. Outputs due now, written by the master thread once the work above is done (with none of
  // it the team is still in step from the loop's barrier).
  const bool ptm_on = d.ptm && fvptm_class::ctrl != nullptr && fvptm_class::ctrl->ctrl_isactivated();
  if (d.wq || ptm_on || sed_active() || bed_moves) {
#pragma omp barrier
  }
#pragma omp master
  {
    pullinputfieldswrtout(d, fvout_mod::record_kind::states);
    fvout_mod::fvout_wrtout(d.out, state, fvout_mod::record_kind::states);
    fvout_mod::fvout_start_statistics(d.out, state);
  }

  // 9. Structures, after the outputs.  Without structures the master thread goes straight on to
  // the boundaries.
  if (d.structs.allocated() && d.structs.extent() > 0) {
#pragma omp barrier
    fverrhold();
    pullsubsetfields(d.struct_update);
    fvstruct_mod::fvstruct_update(d.structs, d.cell, d.face, d.atmos);
#pragma omp barrier
  }

  // 10. The boundary conditions of this step's time were updated at the end of the last step
  // (or by the priming), before the ghost cells that this step's fluxes read.

  // 11. Sources, the water-quality model's new concentrations and the cell boundary terms.
  fvcell_mod::fvcell_reset_source(d.cell);
  const bool wq_new = fvwq_mod::fvwq_mod_active(d.wq.get(), ctrl) && d.wq->updated;
  fvcell_mod::fvcell_wq_update(d.cell, d.wq ? &d.wq->cc : nullptr, wq_new);
  pullsubsetfields(d.cellBC);
  const fvcell_mod::library_sync cellbc_sync{[&d] { pushsubsetfields(d.cellBC); },
                                             [&d] { pullsubsetfields(d.cellBC); }};
  fvcell_mod::fvcell_cellbc(d.cell, d.bcv.cell_terms, d.dt,
                            fvglobal_mod::hardware_target == 1 ? &cellbc_sync : nullptr);
  // The gridded terms' barrier also closes the cell terms; with neither nothing was written.
  if (!d.bcv.cell_terms.empty() || !d.bcv.grid_terms.empty()) {
    fvcellbc_mod::fvcell_gridbc(d.cell, d.bcv.grid_terms, *d.bcv.grids);
  }
  pushsubsetfields(d.cellBC);

  // 12. Atmosphere: the sources of the forcing taken before the outputs (the pull list moves
  // fields only on the GPU target).
  fvatmos_mod::fvatmos_pullfieldlist(d.atmos, d.cell, d.bc, std::span<float*>(d.pull_list));
  pulllistfields(d);
  const fv::farray<double>* rainloss = nullptr;
  fvatmos_mod::light_view light;
  if (d.wq) {
    if (d.wq->rainloss.allocated()) rainloss = &d.wq->rainloss;
    if (d.wq->solarshade.allocated()) light.solarshade = &d.wq->solarshade;
    if (d.wq->bioshade.allocated()) light.bioshade = &d.wq->bioshade;
  }
  fvatmos_mod::fvatmos_update(d.atmos, d.cell, d.bc, rainloss, false, true, light, d.bcv.grids.get());
  fverrhold();

  // 13. Cell atmosphere terms, horizontal mixing, density.
  fvcell_mod::fvcell_atmos(d.cell, fvatmos_mod::cell_view(d.atmos));
  fvface_mod::fvface_turb_horiz(d.face, d.dt);
  fvcell_mod::fvcell_density(d.cell, d.rhos);
  fverrhold();

  // 14. Face pressure, inviscid, viscous and boundary fluxes.
  fvface_mod::fvface_pressure(d.face, d.cell, mslp_of(d));
  // Without boundary flux terms, structures or an external mode nothing but the fluxes' own pass
  // changes the inviscid fluxes before their totals (18), which that pass then takes as well.
  const bool fluxes_final = d.bcv.face_terms.empty() && !(d.structs.allocated() && d.structs.extent() > 0) &&
                            !fvglobal_mod::mode_split;
  const bool totalled = fvface_mod::fvface_flux_internal_invisc(d.face, ctrl, fluxes_final);
  fvface_mod::fvface_flux_visc(d.face, ctrl);
  fvface_mod::fvface_bc_flux(d.face, d.bcv.face_terms, d.cell);

  // 15. The time step.
  internal_mode_timestep(d, ctrl);

  // 16. Structure flux limits and cell sources.
  pullsubsetfields(d.struct_update);
  fvstruct_mod::fvstruct_limit_flux(d.structs, d.cell, d.face, d.dt);
  fvcell_mod::fvcell_source(d.cell, ctrl, d.dt, sedv, d.bcv.relax, fvdomain_detail::wq_biodrag(d));
  pullsubsetfields(d.struct_source);
  fvcell_mod::fvcell_struct_source(d.cell, d.structs);
  pushsubsetfields(d.struct_source);

  // 17. External sub-loop under mode splitting.
  external_loop(d, ctrl);
  fverrhold();
  // The water the ice took or gave at this step's update, over the step as the sub-steps cut it.
  fvatmos_mod::fvatmos_add_step_exchange(d.atmos, d.cell, d.dt);

  // 18. Scalar fluxes and totals.
  fvface_mod::fvface_limit_scalar_sides(d.face, d.cell, d.dt);
  fvface_mod::fvface_flux_scalar(d.face);
  fvface_mod::fvface_scalar_through_flow(d.face, d.cell, d.dt);
  fvstruct_mod::fvstruct_flux_scalar(d.structs);
  if (!totalled) fvface_mod::fvface_flux_total(d.face);
  pullsubsetfields(d.structflux);
  fvface_mod::fvface_structflux(d.face, &d.structs, 2);
  pushsubsetfields(d.structflux);
  // The flow records of this step's time: the flows its state drives over the step.  (Written
  // with the state's records, before the fluxes, they held the last step's flows, and nothing at
  // the first step of a run.)  Every thread decides before the barrier, on the schedules the
  // master last moved steps ago: the master moves them again in the write below, and a thread
  // deciding after that would skip the barrier the others wait at.
  const bool flows_due = fvout_mod::fvout_any_due(d.out, fvglobal_mod::t, fvout_mod::record_kind::flows);
  // The totals end without a barrier; the cells read them next.
#pragma omp barrier
  if (flows_due) {
#pragma omp master
    {
      pullinputfieldswrtout(d, fvout_mod::record_kind::flows);
      fvout_mod::fvout_wrtout(d.out, state, fvout_mod::record_kind::flows);
    }
#pragma omp barrier
  }

  // 19. Flux sums, drying, depth (on a depth-averaged record with the time integration of 20).
  const bool integrated = fvdomain_detail::depth_step(d.cell, d.face, d.dt, true);
  fverrhold();

  // 20. Vertical turbulence, vertical fluxes, time integration.
  fvcell_mod::fvcell_turb_vert(d.cell, d.next_turb, d.turb_dt, sedv, &d.bcv.transport);
  fvcell_mod::fvcell_vertflux(d.cell, d.dt, &ctrl, sedv);
  if (!integrated) {
    fvcell_mod::fvcell_timeint(d.cell, d.mesh, d.dt);
    fvcell_mod::fvcell_limit_front_speed(d.cell, d.face, d.dt);
  }

  // 21. The model time advances; the prescribed states (HD_GRID, TRANSPORT) apply to it.
  timeupdate(d);
  fvcellbc_mod::fvcell_adjust(d.cell, d.bcv.grid_terms, *d.bcv.grids, d.mesh);

  // The boundary conditions for the next step, by the master thread, at its time: the ghost cells
  // set below then hold the boundary state of the time they stand for, as the priming's do, and a
  // run continued from a restart written now takes the same ghost cells as this one.  (Updated at
  // the start of the next step, as the data of the step before, they would lag by a step.)  The
  // next step's number decides what is due; nothing after the last step.
  if (fvdomain_detail::run_end_time(ctrl) + 1.0e-4 > fvglobal_mod::t) {
#pragma omp master
    {
      // the cell fields of the due gridded boundaries, then the boundary cells
      fvbc_mod::fvbc_pullfieldlist(d.bc, d.cell, std::span<float*>(d.pull_list), fvglobal_mod::nstep + 1);
      pulllistfields(d);
      pullsubsetfields(d.bc_update);
      bool changed = false;
      fvbc_mod::fvbc_update(d.bc, *d.bcv.grids, d.cell, d.node, {&d.bc_update.cell_idx2, &d.bc_update.cell_idx3},
                            changed, fvglobal_mod::nstep + 1);
      // A moving source that changed its cell moves its share of the boundary cells, which the
      // cell terms exchange with the library too.
      if (changed) follow_moving_sources(d);
    }
#pragma omp barrier
    fverrhold();
  }

  // 22. Ghost cells, primitive variables, vertex and face states, reconstruction, status.
  const fvcell_mod::atmos_view av = fvatmos_mod::cell_view(d.atmos);
  pullsubsetfields(d.ghostBC);
  fvcell_mod::fvcell_ghostbc(d.cell, d.bcv.ghosts.get(), d.face, d.mesh, av);
  fverrhold();
  pushsubsetfields(d.ghostBC);
  fvdomain_detail::refresh_state(d.cell, d.face, d.node, av, fvdomain_detail::next_step_rule(d, ctrl, false),
                                 &d.atmos);

  // 23-25. Checks, output accumulation, debug dump.
  chkbnds(d, ctrl);
  fverrhold();
  fvout_mod::fvout_update(d.out, d.dt, state);
  wrt_debug_file(d, fvglobal_mod::debug);

  // 26. Restart when due.  The time and the next restart time were last set in single sections
  // behind barriers, so every thread takes the same branch; the single section ends with a
  // barrier, so no thread goes on before the writing is done.
  // A test run (-t) writes no restart.
  const bool restart_due = !fvglobal_mod::test_mode && fvglobal_mod::t > d.next_restart - due_tol;
  if (restart_due) {
#pragma omp barrier
#pragma omp single
    {
      fvcell_mod::fvcell_write_restart(d.cell, ctrl.restart_overwrite);
      fverrhold();
      write_held_state(d, ctrl.restart_overwrite);
      fverrhold();
      if (fvglobal_mod::incl_ice) {
        fvatmos_mod::fvatmos_write_restart(d.atmos, d.cell, ctrl.restart_overwrite);
        fverrhold();
      }
      d.next_restart = d.next_restart + static_cast<double>(d.restart_dt);
    }
  }
  // The bed restart at the end of the step too, with every hydrodynamic restart and on its own
  // schedule: the bed's state then belongs to the same time as the cells' (the deposition of the
  // step not yet in the bed is part of it).
  // (Its schedule was last moved in a single section behind a barrier: every thread decides alike.)
  const auto* bed = sed_active() ? dynamic_cast<const fvsed_mod::fvsed*>(d.sed.get()) : nullptr;
  if (bed != nullptr && bed->constructed && !fvglobal_mod::test_mode && (restart_due || bed->restart_due())) {
#pragma omp single
    {
      fvc_fields::pull_each(d.cell.sed.Mb, d.cell.sed.dZb0);
      d.sed->write_restart(restart_due);
      fverrhold();
    }
  }

  // 27-28. Library messages; the step's errors are released.
  ravlen_fvc::fvcprocessmessages();
  fverror_mod::fverrunhold();
  fverror_mod::fverrchk("fvdomain_run_timestep");
}

}  // namespace fvdomain_mod
