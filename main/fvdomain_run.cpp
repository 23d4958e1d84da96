// The run: a short parallel region that reports the team, the time loop in parallel regions of
// a team the load of the machine decides (main/fvteam_mod.hpp), and the end of the run (last
// sediment update, final outputs, restarts, the run summary
// and the CFL statistics files).
#include <omp.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fverror_mod_warnings.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvstop_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/fvdomain_detail.hpp"
#include "main/fvdomain_mod.hpp"
#include "main/fvteam_mod.hpp"
#include "main/fvthreads_mod.hpp"
#include "output/fvout_mod.hpp"
#include "particles/fvptm_class.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvdomain_mod {

namespace {

using fvlog_mod::message;
constexpr std::string_view sub = "fvdomain_run";

bool failed() { return fverror_mod::failed(sub); }

// Stack size of the team's threads [bytes]: the run-time's setting (OMP_STACKSIZE, a number with
// an optional unit B, K, M or G, K by default), else the threads' default.
int64_t thread_stack_size() {
  for (const char* name : {"OMP_STACKSIZE", "GOMP_STACKSIZE"}) {
    const char* s = std::getenv(name);
    if (s == nullptr) continue;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    while (end && *end == ' ') ++end;
    const char unit = end && *end ? static_cast<char>(std::toupper(static_cast<unsigned char>(*end))) : 'K';
    const int64_t k = unit == 'B' ? 1 : unit == 'M' ? (1 << 20) : unit == 'G' ? (1 << 30) : 1024;
    if (v > 0) return static_cast<int64_t>(v) * k;
  }
  pthread_attr_t attr;
  size_t size = 0;
  if (pthread_attr_init(&attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return static_cast<int64_t>(size);
}

// The 15-character G15.7 text of a number, its blanks kept (the summary lines show the field).
std::string g15(double v) { return gen_string::pad(gen_string::dbl2str_s(v), 15); }

std::string time_text(double t, const fvctrl& ctrl) {
  return util_gen_mod::convert_time_out(t, ctrl.tform, ctrl.tzero);
}

// The model time that ends each warning line of the time loop, as the progress line gives it.
std::string loop_time_text() {
  const int32_t tf = fvglobal_mod::tform;
  const std::string tt = gen_string::trim_right(util_gen_mod::convert_time_out(fvglobal_mod::t, tf, fvglobal_mod::tzero));
  return "t = " + gen_string::strtrim(tt) + (tf == 0 ? " hrs" : "");
}

// The progress line, every display interval; one thread.
void display_timestep(fvdomain& d, double loop_start) {
  if (fvglobal_mod::t > d.next_display - static_cast<double>(1.0e-4f)) {
    const double now = omp_get_wtime();
    const int32_t tf = fvglobal_mod::tform;
    if (tf == 0 || tf == 1) {
      const std::string tt =
          gen_string::trim_right(util_gen_mod::convert_time_out(fvglobal_mod::t, tf, fvglobal_mod::tzero));
      message("t = " + tt + (tf == 0 ? " hrs." : "."), "(a\\)");
    }
    const std::string dts = gen_string::trim_right(fortran_io::edit_f(d.dt, 7, 3));
    if (fvglobal_mod::mode_split) {
      message("  dt = " + dts + " /" + gen_string::trim_right(fortran_io::edit_f(d.dt_ext, 7, 3)) + " s.",
              "(a\\)");
    } else {
      message("  dt = " + dts + " s.", "(a\\)");
    }
    message("  elapsed time = " + fortran_io::edit_f(now - loop_start, 9, 1) + " s.", "(a)");
    d.next_display = d.next_display + static_cast<double>(d.display_dt);
  }
}

}  // namespace

void fvdomain_run(fvdomain& d, const fvctrl& ctrl) {
  // 1. End time.
  const double t_end = fvdomain_detail::run_end_time(ctrl);
  message(fvglobal_mod::test_mode ? "Running simulation in test mode" : "Running simulation", "(a)");

  // 2. The team.
#pragma omp parallel
  {
#pragma omp master
    {
      message("Number of OpenMP threads=" + gen_string::int2str_s(omp_get_num_threads()), "(a)");
      message("Thread stacksize=" + gen_string::int2str_s(thread_stack_size()), "(a/)");
    }
  }

  // 3-4. The time loop, in segments whose team the controller chooses (one segment for the whole
  // loop when the team may not change).
  // The first team is chosen before the clock starts: counting the other work takes some 20 ms.
  const bool adaptive = fvteam_mod::team_may_change();
  const int32_t largest = omp_get_max_threads();
  fvthreads_mod::others_meter machine;
  fvteam_mod::team_control team(
      largest,
      adaptive ? fvthreads_mod::starting_team(largest, fvthreads_mod::others_running(),
                                              static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)))
               : largest,
      adaptive, machine.cpus());
  // a request that came during the set-up is taken here at the latest: no step is taken
  if (fvstop_mod::stop_setup(sub)) return;
  fvstop_mod::enter_loop();
  const double loop_start = omp_get_wtime();
  message("Entering timestep loop", "(a)");
  fverror_mod::warning_time = &loop_time_text;
  // The loop goes on while the model time is short of the end time: the last step ends on it (a
  // step that would pass it is cut to it).  A run that starts at its end time, or within 1e-4 s
  // before it (a test run), takes one step.
  const double limit = t_end + 1.0e-4, reached = t_end - static_cast<double>(1.0e-4f);
  const int32_t steps_before = fvglobal_mod::nstep;
  for (bool more = true; more;) {
    const double segment_start = omp_get_wtime();
    const int32_t first_step = fvglobal_mod::nstep;
    double step_start = segment_start, slowest = 0.0;
#pragma omp parallel num_threads(team.size())
    {
      // One thread decides whether the loop goes on (every thread's errors of the last step held
      // before the barrier) and starts the step; the end of its section lets the team into it.
      static bool go;
      while (true) {
#pragma omp barrier
#pragma omp single
        {
          const double now = omp_get_wtime();
          const int32_t steps = fvglobal_mod::nstep - first_step;
          if (steps > 0) slowest = std::max(slowest, now - step_start);
          step_start = now;
          const double t = fvglobal_mod::t;
          const bool short_of_end = t < reached || (fvglobal_mod::nstep == steps_before && limit > t);
          go = more = short_of_end && !fverror_mod::errstat.load() && fvstop_mod::requested() == 0;
          if (go && team.segment_over(steps, now - segment_start, slowest)) {
            go = false;  // the segment is over; the loop goes on with the team chosen next
          }
          if (go) {
            fvglobal_mod::update_nstep();
            display_timestep(d, loop_start);
          }
        }
        if (!go) break;
        fvdomain_run_timestep(d, ctrl);
        fverror_mod::fverrhold();
      }
    }
    const double seconds = omp_get_wtime() - segment_start;
    team.record({fvglobal_mod::nstep - first_step, seconds, slowest,
                 team.adaptive() ? machine.others() : -1.0});
  }

  // 5. Errors of the loop.
  fverror_mod::warning_time = nullptr;
  fverror_mod::fverrunhold();
  if (failed()) return;
  if (fvstop_mod::requested() != 0) {
    // Stopped from outside: the outputs keep the records written so far (the clean-up closes
    // them) and nothing is written for a time that was not reached.
    fvstop_mod::stop_loop();
    message("Exiting timestep loop", "(/a/)");
    message("Number of timesteps executed = " + gen_string::int2str_s(fvglobal_mod::nstep), "(a/)");
    return;
  }

  // 6-13. The end of the run: device fields back, the sediment restart, the last sediment and
  // particle updates, outputs due at the end, the statistics outputs, then the particle,
  // hydrodynamic and ice restarts.
  fvcPullAll();
  // The bed restart first: it holds the bed as the next step would find it, the deposition of the
  // last step not yet in it, as a bed restart written during the run does (the last update below
  // puts that deposition into the bed for the outputs).
  // A test run (-t) writes no restart.
  const bool restarts = !fvglobal_mod::test_mode;
  if (d.sed && restarts) d.sed->write_restart(true);
  if (failed()) return;
  fvsedupdate(d);
  if (failed()) return;
  // The particles' last step takes them to the end time, and writes their outputs due then.
  if (d.ptm) {
    d.ptm->update();
    if (failed()) return;
  }
  fvout_mod::fvout_wrtout(d.out, fvdomain_detail::output_state(d, &d.out_wq));
  if (failed()) return;
  fvout_mod::fvout_wrt_statistics(d.out, fvdomain_detail::output_state(d, &d.out_wq));
  if (failed()) return;
  if (restarts) {
    if (d.ptm) d.ptm->write_restart();
    if (failed()) return;
    fvcell_mod::fvcell_write_restart(d.cell, ctrl.restart_overwrite);
    if (failed()) return;
    write_held_state(d, ctrl.restart_overwrite);
    if (failed()) return;
    if (fvglobal_mod::incl_ice) {
      fvatmos_mod::fvatmos_write_restart(d.atmos, d.cell, ctrl.restart_overwrite);
      if (failed()) return;
    }
  }

  // 14-15. The summary.
  const double loop_end = omp_get_wtime();
  message("Exiting timestep loop", "(/a/)");
  const double wall = loop_end - loop_start;
  message("Simulation start time = " + time_text(ctrl.t, ctrl), "(a)");
  message("Simulation end time = " + time_text(ctrl.end_time, ctrl), "(a)");
  message("Number of timesteps executed = " + gen_string::int2str_s(fvglobal_mod::nstep), "(a)");
  if (d.constant_steps_cut > 0) {
    message("Number of timesteps cut short of the CONSTANT TIMESTEP = " + gen_string::int2str_s(d.constant_steps_cut),
            "(a)");
  }
  message("Elapsed system_time = " + g15(wall) + " s", "(a)");
  message("Runtime ratio = " + g15((ctrl.end_time - ctrl.t) / wall), "(a/)");
  if (team.changed()) message("OpenMP threads of the time loop: " + team.summary(), "(a/)");

  // 16. CFL statistics.
  if (ctrl.output_cfl_stats) {
    message("Output timestep statistics:", "(a)");
    output_cfl(d, 1);
    if (failed()) return;
    output_cfl(d, 2);
    if (failed()) return;
    message("Finished timestep statistics output.", "(a/)");
  }
}

}  // namespace fvdomain_mod
