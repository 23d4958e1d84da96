// Helpers shared by the driver's sources: the views of the domain that the solver and the outputs
// take, and the team-wide decisions of the parallel time loop.
#pragma once

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "main/fvdomain_type.hpp"
#include "mesh/fvnode_mod.hpp"
#include "output/fvout_mod.hpp"

namespace fvdomain_detail {

/// What the outputs read of the domain.
inline fvout_mod::model_state output_state(const fvdomain_type::fvdomain& d, const fvout_mod::wq_model* wq) {
  fvout_mod::model_state s;
  s.cell = &d.cell;
  s.face = &d.face;
  s.node = &d.node;
  const auto& a = d.atmos;
  const auto opt = [](const auto& f) { return f.allocated() ? &f : nullptr; };
  s.atmos.w10 = opt(a.w10);
  s.atmos.mslp = opt(a.mslp);
  s.atmos.precip = opt(a.precip);
  s.atmos.air_temp = opt(a.air_temp);
  s.atmos.rel_hum = opt(a.rel_hum);
  s.atmos.sw_rad = opt(a.sw_rad);
  s.atmos.lw_rad = opt(a.lw_rad);
  s.atmos.evap = opt(a.evap);
  s.atmos.t_ice = opt(a.T_o);
  s.atmos.rho_snow = opt(a.RHO_S);
  s.atmos.h_snow = opt(a.H_S);
  s.atmos.h_snowice = opt(a.H_E);
  s.atmos.h_ice = opt(a.H_I);
  s.atmos.par = opt(a.par);
  const bool sed_on = fvsed_class::ctrl != nullptr && fvsed_class::ctrl->ctrl_isactivated();
  if (sed_on) s.sed = fvout_mod::sediment_access_of(d.sed.get());
  const bool ptm_on = fvptm_class::ctrl != nullptr && fvptm_class::ctrl->ctrl_isactivated();
  if (ptm_on) s.ptm = fvout_mod::particle_access_of(d.ptm.get());
  s.wq = wq;
  s.structs = &d.structs;
  return s;
}

/// The run's end time [s]: the control file's end time, or its start time in test mode.
inline double run_end_time(const fvctrl_type::fvctrl& ctrl) {
  return fvglobal_mod::test_mode ? ctrl.t : ctrl.end_time;
}

/// The first time after the model time t [s] on which a step must end: the end time, or a
/// restart due before it (the hydrodynamic, bed or particle restart), so that the run ends on its
/// END TIME and every restart holds the state of its due time.  Infinite in a test run (one step,
/// no restarts).  A due time within 1e-4 s of t counts as reached.
double landing_time(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl, double t);

/// The mean-sea-level pressure of the atmosphere, or null when it is not modelled.
inline const fv::farray<float>* mslp_of(const fvdomain_type::fvdomain& d) {
  return d.atmos.mslp.allocated() ? &d.atmos.mslp : nullptr;
}

/// The cell arrays the vertex routines read.
inline fvnode_mod::cell_fields node_view(const fvcell_type::fvcell& c) {
  return fvnode_mod::cell_fields_of(c);
}

/// The state of a cell set after its ghost cells: primitive variables, vertex and face states,
/// gradients, reconstruction and the wet/dry status of faces and cells (every thread).
/// With ice, the ice formation check follows the primitive variables.  At second order the side
/// values are advanced by half of the step that the rule next gives for these states (the step
/// itself is chosen only after the fluxes).
void refresh_state(fvcell_type::fvcell& cell, fvface_type::fvface& face, fvnode_type::fvnode& node,
                   const fvcell_mod::atmos_view& atmos, const fvcell_mod::step_rule& next,
                   fvatmos_type::fvatmos* ice = nullptr);

/// The step rule of the main cell set (external false) or of the external-mode copy.
fvcell_mod::step_rule next_step_rule(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl,
                                     bool external);

/// The water-quality model's bed drag per column for the cell sources, or null without one.
inline const fv::farray<double>* wq_biodrag(const fvdomain_type::fvdomain& d) {
  return d.wq && d.wq->biodrag.allocated() ? &d.wq->biodrag : nullptr;
}

/// The sediment model's settling, deposition, diffusivity and pickup arrays for the cell sources
/// and the vertical mixing, or null when no sediment model runs (every thread).
const fvcell_mod::sed_view* sediment_view(fvdomain_type::fvdomain& d);

/// Face flux sums, the drying limit and the depth change of a cell set over dt [s] (every thread).
/// With whole, also the time integration and the speed bound where one pass over the columns
/// takes them with the depth change (fvcell_mod::fvcell_column_steps), which it then says (true).
bool depth_step(fvcell_type::fvcell& cell, fvface_type::fvface& face, float dt, bool whole = false);

/// The same value of cond on every thread of the team: evaluated once by one thread between
/// barriers, so that a flag another thread changes late in a step cannot split the team.
/// Called from serial code it simply returns cond().
template <class F>
bool team_decision(F cond) {
  static bool shared;
#pragma omp barrier
#pragma omp single
  shared = cond();
  return shared;
}

}  // namespace fvdomain_detail
