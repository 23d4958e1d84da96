// Time-step control: the CFL pass with its run statistics, the step rule (Courant factor times
// the smallest stable step, clamped to the limits, landing on the transport records in
// transport mode), the internal and external steps, the time advance, and the external-mode
// sub-loop of mode splitting.
#include <omp.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvshare.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_detail.hpp"
#include "main/fvdomain_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "particles/fvptm_class.hpp"
#include "particles/fvptm_mod.hpp"
#include "sediment/fvsed_class.hpp"
#include "sediment/fvsed_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvdomain_mod {

namespace {

using fvdomain_detail::node_view;
using fvdomain_detail::team_decision;

// Per-thread minima of the CFL passes, shared by the team (grown for a larger team); every
// thread of a pass writes its own entries before the master thread reads them.
std::vector<float> face_min_thread, vert_min_thread;

// Index of the run's TRANSPORT boundary; -1 until searched, 0 when there is none.
int32_t transport_bc = -1;

// The external loop's exit flag, shared by the team.
bool exit_flag = false;

/// The model time has come within 1e-4 s (the 4-byte value widened) of a due time.
constexpr double due_tol = static_cast<double>(1.0e-4f);

// The limits of the step rule.  With a constant time step (CONSTANT TIMESTEP) the limits are
// that step, so the rule returns it whatever the CFL minimum; TIMESTEP LIMITS give the CFL range.
std::array<float, 2> step_limits(const fvctrl& ctrl) {
  if (ctrl.tvar) return ctrl.timestep_limits;
  return {ctrl.timestep, ctrl.timestep};
}

// The external sub-steps stay within the internal step: with a constant internal step they are
// chosen by the CFL rule up to it.
std::array<float, 2> external_limits(const fvctrl& ctrl) {
  if (ctrl.tvar) return ctrl.timestep_limits;
  return {0.0f, ctrl.timestep};
}

// A CONSTANT TIME STEP that the external sub-loop ended early, where its water through a face
// came near a side's depth: counted for the summary, and said at once the first time, since the
// run then does not have the step its control file gives.
void constant_step_cut(fvdomain& d, const fvctrl& ctrl) {
  if (d.constant_steps_cut++ > 0) return;
  const int32_t tf = fvglobal_mod::tform;
  const std::string t =
      gen_string::strtrim(util_gen_mod::convert_time_out(fvglobal_mod::t, tf == 1 ? 1 : 0, fvglobal_mod::tzero));
  fverror_mod::fvwarn("CONSTANT TIMESTEP == " + gen_string::strtrim(gen_string::real2str_s(ctrl.timestep)) +
                      " is not kept: at t = " + t + (tf == 1 ? "" : " hrs") +
                      " the external-mode sub-steps ended the step after " +
                      gen_string::strtrim(gen_string::real2str_s(d.dt_acc)) +
                      " s, as the water through a face reached 0.9 of a side's depth; every such step is cut "
                      "(the count is in the summary; MODE SPLIT == 0 keeps the step constant)");
}

// A set without viscous terms stores no diffusive limits: every one is "none", 9999.
constexpr float no_limit = 9999.0f;

float face_step(const fvface_type::fvface& f, int32_t i) {
  float s = 9999.0f;
  const int32_t n = f.NL(i);
  const bool pe = f.Pe_dt.allocated();
  for (int32_t l = f.idx3(i); l < f.idx3(i) + n; ++l) {
    for (int32_t k = 1; k <= 2; ++k)
      s = std::min(s, 1.0f / (1.0f / f.CFL_dt(k, l) + 1.0f / (pe ? f.Pe_dt(k, l) : no_limit)));
  }
  return s;
}

// face_step of the four depth-averaged faces i..i+3 (one layer face each, numbered as the 2D
// faces) at once: the same divisions and the same minimum, (x < s) ? x : s, lane by lane.
inline void face_steps4(const fvface_type::fvface& f, int32_t i, float* out) {
  const float* c = f.CFL_dt.ptr(1, i);
  const __m128 c01 = _mm_loadu_ps(c), c23 = _mm_loadu_ps(c + 4);
  const bool pe = f.Pe_dt.allocated();
  const float* p = pe ? f.Pe_dt.ptr(1, i) : nullptr;
  const __m128 one = _mm_set1_ps(1.0f);
  __m128 s = _mm_set1_ps(9999.0f);
  const __m128 c1 = _mm_shuffle_ps(c01, c23, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 c2 = _mm_shuffle_ps(c01, c23, _MM_SHUFFLE(3, 1, 3, 1));
  // without diffusive limits the reciprocal of "none" once (the same quotient)
  __m128 r1 = _mm_set1_ps(1.0f / no_limit), r2 = r1;
  if (pe) {
    const __m128 p01 = _mm_loadu_ps(p), p23 = _mm_loadu_ps(p + 4);
    r1 = _mm_div_ps(one, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
    r2 = _mm_div_ps(one, _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  s = _mm_min_ps(_mm_div_ps(one, _mm_add_ps(_mm_div_ps(one, c1), r1)), s);
  s = _mm_min_ps(_mm_div_ps(one, _mm_add_ps(_mm_div_ps(one, c2), r2)), s);
  _mm_storeu_ps(out, s);
}

float column_step(const fvcell_type::fvcell& c, int32_t i) {
  const int32_t nl = c.NL(i);
  if (nl < 2) return 9999.0f;
  float h = 9999.0f;
  // The NL - 1 layer faces between the layers of column i: its own faces 2..NL.
  const int32_t top = c.idx3(i) + i - 1;
  for (int32_t k = top + 1; k < top + nl; ++k) h = std::min(h, c.zface.cfl_dt(k));
  return h;
}

/// The minimum step of a library pass.  The library returns it through an integer reduction
/// scaled by a reference step (resolved to 1e-8 of it, capped at about 21 times it), so the
/// call is repeated with its own result as the reference until the two lie within a factor of
/// ten, starting from the previous pass's minimum.  Every call updates each face's (or
/// column's) statistics with the same step, which does not depend on the reference: only the
/// first call goes to the run's statistics, the repeats to the scratch copies.
template <class Call>
float library_minimum(float previous, const Call& call) {
  float reference = 0.0f, value = std::max(previous, 1.0e-6f);
  bool first = true;
  while (value > 10.0f * reference || 0.1f * reference > value) {
    reference = value;
    call(first, reference, value);
    ravlen_fvc::fvcprocessmessages();
    first = false;
  }
  return value;
}

float library_face_pass(fvdomain& d, const fvface_type::fvface& f, int32_t m) {
  auto& c = d.cfl;
  const int32_t nf2 = std::min<int32_t>(f.NF2, static_cast<int32_t>(c.face_dt_min.extent(2))), aux = 0;
  return library_minimum(c.face_min[m - 1], [&](bool first, float reference, float& value) {
    float* dmin = first ? c.face_dt_min.data() : c.probe_face_min.data();
    double* dsum = first ? c.face_dt_mean.data() : c.probe_face_sum.data();
    fvcDomainCFLStats1(dmin, dsum, f.NL.data(), f.idx3.data(), f.CFL_dt.data(), f.Pe_dt.data(), &aux, &nf2, &m,
                       &reference, &value);
  });
}

float library_column_pass(fvdomain& d, const fvcell_type::fvcell& cell) {
  auto& c = d.cfl;
  const int32_t nc2 = std::min<int32_t>(cell.NC2, static_cast<int32_t>(c.vert_dt_min.extent())), nu = cell.NU;
  return library_minimum(c.vert_min, [&](bool first, float reference, float& value) {
    float* dmin = first ? c.vert_dt_min.data() : c.probe_vert_min.data();
    double* dsum = first ? c.vert_dt_mean.data() : c.probe_vert_sum.data();
    fvcDomainCFLStats2(dmin, dsum, cell.NL.data(), cell.idx3.data(), cell.zface.cfl_dt.data(), &nu, &nc2,
                       &reference, &value);
  });
}

}  // namespace

void cfl_stats(fvdomain& d, int32_t mode) {
  const int m = mode;
  const size_t team = static_cast<size_t>(omp_get_num_threads());
  // Every thread reads the size before the barrier, behind which alone it can change, so all
  // take the same branch.
  const bool grow = face_min_thread.size() < team;
  // The fluxes' limits are all written.
#pragma omp barrier
  if (grow) {
#pragma omp single
    {
      face_min_thread.resize(team);
      vert_min_thread.resize(team);
    }
  }
  const fvface_type::fvface* pass_faces = (m == 1 && fvglobal_mod::mode_split) ? &d.ext.face : &d.face;
  const fvcell_type::fvcell* pass_cells = m == 2 ? &d.cell : nullptr;
  const size_t tid = static_cast<size_t>(omp_get_thread_num());
  // On a device the face and column steps live there, and the library makes the pass (kernels
  // 401 and 402); the library's CPU kernels leave it to the host, whose minimum is exact.
  const bool on_device = fvglobal_mod::hardware_target == 1;
  if (on_device && ravlen_fvc::fvckernelactive(401)) {
    face_min_thread[tid] = 9999.0f;
#pragma omp master
    face_min_thread[tid] = library_face_pass(d, *pass_faces, m);
  } else {
    const fvface_type::fvface& f = *pass_faces;
    auto& fmin = d.cfl.face_dt_min;
    auto& fmean = d.cfl.face_dt_mean;
    float mine = 9999.0f;
    const int32_t nf2 = std::min<int32_t>(f.NF2, static_cast<int32_t>(fmin.extent(2)));
    if (!f.is3d) {
      // Depth-averaged faces in blocks of four (the divisions dominate).  Each face keeps its own
      // entries and the minimum is the same whichever thread finds it, so the team shares the
      // blocks, entered behind the barrier above.
      const int32_t nb = nf2 / 4;
      static fv::share_site site;
      fv::shared_loop_after_barrier<int32_t>(site, 0, nb - 1, 128, [&](int32_t b0, int32_t b1) {
        for (int32_t b = b0; b <= b1; ++b) {
          alignas(16) float st[4];
          face_steps4(f, 4 * b + 1, st);
          for (int32_t q = 0; q < 4; ++q) {
            const int32_t i = 4 * b + 1 + q;
            fmin(m, i) = std::min(fmin(m, i), st[q]);
            fmean(m, i) += static_cast<double>(st[q]);
            mine = std::min(mine, st[q]);
          }
        }
      });
#pragma omp single nowait
      for (int32_t i = 4 * nb + 1; i <= nf2; ++i) {
        const float s = face_step(f, i);
        fmin(m, i) = std::min(fmin(m, i), s);
        fmean(m, i) += static_cast<double>(s);
        mine = std::min(mine, s);
      }
    } else {
#pragma omp for schedule(static) nowait
      for (int32_t i = 1; i <= nf2; ++i) {
        const float s = face_step(f, i);
        fmin(m, i) = std::min(fmin(m, i), s);
        fmean(m, i) += static_cast<double>(s);
        mine = std::min(mine, s);
      }
    }
    face_min_thread[tid] = mine;
  }
  // Columns, in a layered record only (kernel 402 likewise).
  vert_min_thread[tid] = 9999.0f;
  if (pass_cells != nullptr && pass_cells->layered && on_device && ravlen_fvc::fvckernelactive(402)) {
#pragma omp master
    vert_min_thread[tid] = library_column_pass(d, *pass_cells);
  } else if (pass_cells != nullptr && pass_cells->layered) {
    const fvcell_type::fvcell& c = *pass_cells;
    float mine = 9999.0f;
    const int32_t nc2 = std::min<int32_t>(c.NC2, static_cast<int32_t>(d.cfl.vert_dt_min.extent()));
#pragma omp for schedule(static) nowait
    for (int32_t i = 1; i <= nc2; ++i) {
      const float h = column_step(c, i);
      d.cfl.vert_dt_min(i) = std::min(d.cfl.vert_dt_min(i), h);
      d.cfl.vert_dt_mean(i) += static_cast<double>(h);
      mine = std::min(mine, h);
    }
    vert_min_thread[tid] = mine;
  }
  // The master thread reduces; the step rule (calc_timestep) runs on the same thread next, and
  // its barrier is the one that publishes both.
#pragma omp barrier
#pragma omp master
  {
    const auto of_team = [team](const std::vector<float>& v) {
      return *std::min_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(team));
    };
    const float fm = of_team(face_min_thread);
    d.cfl.face_min[m - 1] = fm;
    if (m == 1) {
      d.cfl.dt_min = {fm, fm};
    } else {
      d.cfl.vert_min = of_team(vert_min_thread);
      const float v = std::min(d.cfl.face_min[1], d.cfl.vert_min);
      d.cfl.dt_min = {v, v};
    }
    d.cfl.count[m - 1] += 1;
  }
}

/// The step dt cut to the time left to d.land_at (the master thread): d.landing says whether it was.
void land(float& dt, fvdomain& d) {
  const auto left = static_cast<float>(d.land_at - fvglobal_mod::t);
  d.landing = dt >= left;
  if (d.landing) dt = left;
}

void calc_timestep(float& dt, fvdomain& d, std::array<float, 2> limits, int32_t mode, bool lands,
                   fvcell_type::fvcell& stepped) {
  // The master thread, which did the CFL reduction just before.
#pragma omp master
  {
    const float x = fvglobal_mod::cfl[mode - 1] * d.cfl.dt_min[mode - 1];
    float step = limits[0] > x ? limits[0] : std::min(limits[1], x);
    if (fvglobal_mod::transport_mode) {
      if (transport_bc < 0) {
        transport_bc = 0;
        for (int64_t b = 1; b <= d.bc.extent(); ++b) {
          if (d.bc(b).code == fvbc_type::TRANSPORT) {
            transport_bc = static_cast<int32_t>(b);
            break;
          }
        }
      }
      // The start-up checks refuse transport mode without a TRANSPORT boundary.
      if (transport_bc > 0) {
        const float remaining = static_cast<float>(d.bc(transport_bc).tnext - fvglobal_mod::t);
        if (static_cast<double>(remaining) > 2.220446049250313e-16) {
          const int32_t n = static_cast<int32_t>(std::ceil(remaining / step));
          step = remaining / std::max(1.0f, static_cast<float>(n));
        } else {
          fverror_mod::fvwarn("Simulation has run beyond transport file limits");
          step = limits[1];
        }
      }
    }
    // A step that is not positive would never reach the end time.
    if (!(step > 0.0f)) {
      fverror_mod::fverr(
          "calc_timestep",
          "the time step is not positive: check TIMESTEP or TIMESTEP LIMITS and the CFL values");
      step = std::max(limits[1], 0.0f);
    }
    dt = step;
    if (lands) land(dt, d);
    // held at the smallest step above the one in which the flow crosses a cell
    const float stable = d.cfl.dt_min[mode - 1];
    stepped.held_stable_dt = x < limits[0] && limits[0] < limits[1] && dt >= limits[0] && dt > stable ? stable : 0.0f;
  }
#pragma omp barrier
}

void internal_mode_timestep(fvdomain& d, const fvctrl& ctrl) {
  const std::array<float, 2> lim = step_limits(ctrl);
#pragma omp master
  d.land_at = fvdomain_detail::landing_time(d, ctrl, fvglobal_mod::t);
  if (fvglobal_mod::disable_hydros) {
#pragma omp barrier
#pragma omp master
    {
      d.dt = lim[1];
      land(d.dt, d);
    }
#pragma omp barrier
    return;
  }
  const int32_t mode = fvglobal_mod::mode_split ? 2 : 1;
  cfl_stats(d, mode);
  calc_timestep(d.dt, d, lim, mode, true, d.cell);
}

void external_mode_timestep(fvdomain& d, const fvctrl& ctrl) {
  calc_timestep(d.dt_ext, d, external_limits(ctrl), 1, false, d.ext.cell);
#pragma omp single
  {
    d.n_ext += 1;
    if (d.landing && d.dt_ext >= d.dt - d.dt_acc) {
      // the last sub-step of a step that must end on its time fills the step exactly
      d.dt_ext = d.dt - d.dt_acc;
      d.dt_acc = d.dt;
    } else {
      d.dt_ext = std::min(d.dt_ext, d.dt);
      d.dt_acc += d.dt_ext;
    }
  }
}

void timeupdate(fvdomain& d) {
#pragma omp barrier
#pragma omp single
  {
    const double t = fvglobal_mod::t;
    double next = t + static_cast<double>(d.dt);
    // A step cut to end on a time ends on it to the bit (the single-precision step gives it to a
    // few ulps), so the restart and the end time hold the state of that time.
    if (d.landing && next > d.land_at - due_tol) next = d.land_at;
    d.landing = false;
    // A step the time cannot take (the CFL rule's step below the time's last place) would hold
    // the run at t for ever.
    if (next == t) {
      fverror_mod::fverr("timeupdate", "The model time cannot advance at t = " +
                                           gen_string::strtrim(util_gen_mod::convert_time_out(
                                               t, fvglobal_mod::tform, fvglobal_mod::tzero)) +
                                           ": the time step of " +
                                           gen_string::strtrim(gen_string::real2str_s(d.dt)) +
                                           " s is below the resolution of the time there");
    }
    fvglobal_mod::update_t(next);
  }
}

void external_loop(fvdomain& d, const fvctrl& ctrl) {
  using fvdomain_detail::team_decision;
  // The switches are set before the loop, so every thread leaves here alike without a barrier.
  if (!fvglobal_mod::mode_split || fvglobal_mod::transport_mode || fvglobal_mod::disable_hydros) return;
  if (!team_decision([] { return !fverror_mod::errstat.load(); })) return;
  auto& e = d.ext;
#pragma omp single
  exit_flag = false;

  // Start of the cycle from the layered state.
  const fvcell_mod::atmos_view av = fvatmos_mod::cell_view(d.atmos);
  fvcell_mod::fvcell_reset_external_mode(e.cell, d.cell, d.dt);
  fvface_mod::fvface_reset_external_mode(e.face, d.face);
  // the external ghost cells read the layered boundary cells too
  pullsubsetfields(d.ghostBC);
  pullsubsetfields(d.ghostBC_external);
  fvcell_mod::fvcell_ghostbc(e.cell, d.bcv.ghosts.get(), e.face, d.mesh, av, &d.cell);
  pushsubsetfields(d.ghostBC_external);
  fvdomain_detail::refresh_state(e.cell, e.face, e.node, av, fvdomain_detail::next_step_rule(d, ctrl, true));
  wrt_debug_file(d, fvglobal_mod::debug, true);

  while (true) {
    // One sub-step.
#pragma omp barrier
    fvface_mod::fvface_flux_external_invisc(e.face, ctrl, &d.face);
    cfl_stats(d, 1);
    external_mode_timestep(d, ctrl);
    pullsubsetfields(d.struct_update_external);
    fvstruct_mod::fvstruct_update(d.structs, e.cell, e.face, d.atmos);
    fvstruct_mod::fvstruct_limit_flux(d.structs, e.cell, e.face, d.dt_ext);
    fvface_mod::fvface_integrate_invisc_flux(e.face, d.dt_ext, exit_flag);
    fvstruct_mod::fvstruct_integrate_mass_flux(d.structs, d.dt_ext);
    fvface_mod::fvface_flux_total(e.face);
    pullsubsetfields(d.structflux_external);
    fvface_mod::fvface_structflux(e.face, &d.structs, 1);
    pushsubsetfields(d.structflux_external);
#pragma omp barrier
    const bool integrated = fvdomain_detail::depth_step(e.cell, e.face, d.dt_ext, true);
    fverror_mod::fverrhold();
    fvcell_mod::fvcell_vertflux(e.cell, d.dt_ext);
    if (!integrated) {
      fvcell_mod::fvcell_timeint(e.cell, d.mesh, d.dt_ext);
      fvcell_mod::fvcell_limit_front_speed(e.cell, e.face, d.dt_ext);
    }

    if (team_decision([&] { return (d.landing ? d.dt_acc >= d.dt : d.dt_acc > d.dt - d.dt_ext) || exit_flag; })) break;

    // Refresh the external state for the next sub-step.
    pullsubsetfields(d.ghostBC_external);
    fvcell_mod::fvcell_ghostbc(e.cell, d.bcv.ghosts.get(), e.face, d.mesh, av, &d.cell);
    pushsubsetfields(d.ghostBC_external);
    fvdomain_detail::refresh_state(e.cell, e.face, e.node, av, fvdomain_detail::next_step_rule(d, ctrl, true));
    wrt_debug_file(d, fvglobal_mod::debug, true);
    if (team_decision([] { return fverror_mod::errstat.load(); })) break;
  }

  // The internal step becomes the time the sub-steps covered.
  wrt_debug_file(d, fvglobal_mod::debug, true);
#pragma omp single
  {
    if (!ctrl.tvar && exit_flag) constant_step_cut(d, ctrl);
    d.dt = d.dt_acc;
    d.n_ext = 0;
    d.dt_acc = 0.0f;
  }
  fvface_mod::fvface_average_invisc_flux(e.face, d.dt);
  fvstruct_mod::fvstruct_correct_mass_flux(d.structs, d.dt);
  fvface_mod::fvface_correct_internal_mode(d.face, e.face);
  fverror_mod::fverrunhold();
  fverror_mod::fverrchk("external_loop");
#pragma omp barrier
}

}  // namespace fvdomain_mod

namespace fvdomain_detail {

namespace {
/// The first time of a schedule next, next + dt, ... after t + tol (as the writer advances it).
double due_after(double next, double dt, double t) {
  if (!(dt > 0.0)) return std::numeric_limits<double>::infinity();
  while (next <= t + fvdomain_mod::due_tol) next += dt;
  return next;
}
}  // namespace

double landing_time(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl, double t) {
  constexpr double none = std::numeric_limits<double>::infinity();
  if (fvglobal_mod::test_mode) return none;
  const double tol = fvdomain_mod::due_tol;
  const double end = run_end_time(ctrl);
  double at = end > t + tol ? end : none;
  at = std::min(at, due_after(d.next_restart, static_cast<double>(d.restart_dt), t));
  const bool sed_on = fvsed_class::ctrl != nullptr && fvsed_class::ctrl->ctrl_isactivated();
  if (const auto* sed = dynamic_cast<const fvsed_mod::fvsed*>(d.sed.get()); sed_on && sed != nullptr && sed->constructed) {
    at = std::min(at, due_after(fvsed_mod::ctrl.next_restart_time, static_cast<double>(fvsed_mod::ctrl.restart_dt), t));
  }
  const bool ptm_on = fvptm_class::ctrl != nullptr && fvptm_class::ctrl->ctrl_isactivated();
  if (d.ptm && ptm_on) {
    at = std::min(at, due_after(fvptm_mod::ctrl.tnextrst, static_cast<double>(fvptm_mod::ctrl.dtrst), t));
  }
  // nothing is due within the run beyond its end
  return at < end + tol ? at : none;
}

fvcell_mod::step_rule next_step_rule(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl,
                                     bool external) {
  const std::array<float, 2> lim = external ? fvdomain_mod::external_limits(ctrl) : fvdomain_mod::step_limits(ctrl);
  // Under mode splitting the internal step follows the currents; the sub-steps the waves.
  const bool split = fvglobal_mod::mode_split && !external;
  fvcell_mod::step_rule r{.cfl = fvglobal_mod::cfl[split ? 1 : 0], .lo = lim[0], .hi = lim[1], .waves = !split};
  // the internal step that would pass a landing time ends on it (calc_timestep cuts it alike),
  // and the sub-steps of such a step fill it
  if (!external) {
    const double t = fvglobal_mod::t, at = landing_time(d, ctrl, t);
    if (at < std::numeric_limits<double>::infinity()) r.cap = static_cast<float>(at - t);
  }
  return r;
}

}  // namespace fvdomain_detail
