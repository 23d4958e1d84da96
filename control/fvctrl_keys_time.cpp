// Time and time-step keys: start and end of the run, time-step control, update intervals,
// restart writing, progress messages and stability limits.
#include <cmath>
#include <limits>

#include "control/fvctrl_blocks.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace fvctrl_reader {

namespace {

constexpr float seconds_per_hour = 3600.0f;

// START TIME and END TIME: a time of the run's format, relative to the reference.  A text that
// is not wholly such a time (a date in an hours run, an infinity) leaves NaN in the field.
void run_time(reader& r, double fvctrl::*field, std::string_view label, std::string_view msg) {
  // The member pointer lets one routine serve both the start and the end time.
  double& t = r.ctrl.*field;
  // A failed read overwrites the field with NaN, so a time given earlier does not survive it,
  // unlike the number keys here that read into a local first. The error text goes to block_time,
  // and nothing more is reported in this routine.
  t = block_time(r, r.ctrl.tzero, msg).value_or(std::numeric_limits<double>::quiet_NaN());
  // NaN compares unequal even to itself, so it has to be found with isnan; there is no time to
  // echo in that case.
  if (std::isnan(t)) return;
  r.echo(label, util_gen_mod::convert_time_out(t, r.ctrl.tform, r.ctrl.tzero));
}

// The key is in hours and the field in seconds. An entry of 6 is stored as 21600 and echoed as 6
// again. If the read fails, the routine returns before the field or the schedule is changed.
void write_restart_dt(reader& r) {
  float hours = r.ctrl.write_restart_dt / seconds_per_hour;
  if (!r.read({hours})) {
    r.error_on_line("Error reading restart file timestep on line");
    return;
  }
  r.ctrl.write_restart_dt = hours * seconds_per_hour;
  // Passes the interval in seconds, as stored, and so must come after the assignment above.
  keep_schedule(r, "WRITE RESTART DT", static_cast<double>(r.ctrl.write_restart_dt));
  r.echo("WRITE RESTART DT", gen_string::dbl2str_s(static_cast<double>(r.ctrl.write_restart_dt / seconds_per_hour)));
}

}  // namespace

const key_table& time_keys() {
  // TIMEFORMAT and REFERENCETIME stay listed so that they are known keys here; their values must
  // already be set, since the start and end times are read and echoed against them. Among the CFL
  // keys the order in the control file matters: CFL writes element 0 and copies it to element 1,
  // while the external and internal keys set one element each. CFL 0.9 followed by CFL INTERNAL
  // 0.6 leaves 0.9 and 0.6; the other way round leaves 0.9 in both.
  static const key_table t = {
      no_action_key({"TIMEFORMAT", "REFERENCETIME"}),  // pass 1
      special_key({"STARTTIME"},
                  [](reader& r) { run_time(r, &fvctrl::t, "START TIME", "error reading start time on line"); }),
      special_key({"ENDTIME"},
                  [](reader& r) { run_time(r, &fvctrl::end_time, "END TIME", "error reading end time on line"); }),
      // The last of the two time-step keys decides the mode, also when its value cannot be read.
      special_key({"CONSTANTTIMESTEP", "TIMESTEP"},
                  [](reader& r) {
                    r.ctrl.tvar = false;
                    read_reals(r, reals<&fvctrl::timestep>(r.ctrl), "CONSTANT TIMESTEP",
                               "Error reading constant timestep on line");
                  }),
      special_key({"TIMESTEPLIMITS"},
                  [](reader& r) {
                    r.ctrl.tvar = true;
                    // The limits have a field of their own, so a constant timestep given earlier
                    // is not overwritten; what changes between the two keys is the mode flag.
                    read_reals(r, reals<&fvctrl::timestep_limits>(r.ctrl), "TIMESTEP LIMITS",
                               "Error reading timestep limits on line");
                  }),
      real_key({"CFL"}, [](fvctrl& c) { return std::vector<float*>{&c.cfl[0]}; }, "CFL",
               "Error reading CFL limit on line", real_opts{}.then([](reader& r) { r.ctrl.cfl[1] = r.ctrl.cfl[0]; })),
      real_key({"CFLEXTERNAL"}, [](fvctrl& c) { return std::vector<float*>{&c.cfl[0]}; }, "CFL EXTERNAL",
               "Error reading external mode CFL limit on line"),
      real_key({"CFLINTERNAL"}, [](fvctrl& c) { return std::vector<float*>{&c.cfl[1]}; }, "CFL INTERNAL",
               "Error reading internal mode CFL limit on line"),
      switch_key({"OUTPUTCFLSTATS"}, flag<&fvctrl::output_cfl_stats>, "OUTPUT CFL STATS",
                 "Error reading output cfl stats on line"),
      real_key({"TURBULENCEUPDATEDT"}, reals<&fvctrl::turbulence_update_dt>, "TURBULENCE UPDATE DT",
               "Error reading turbulence update timestep on line"),
      real_key({"ATMOSPHERICUPDATEDT", "ATMOSUPDATEDT"}, reals<&fvctrl::atmospheric_update_dt>, "ATMOS UPDATE DT",
               "Error reading atmospheric exchange object update timestep on line"),
      switch_key({"USERESTARTFILETIME"}, flag<&fvctrl::use_restart_file_time>, "USE RESTART FILE TIME",
                 "Error reading use restart file time switch on line"),
      special_key({"WRITERESTARTDT"}, write_restart_dt),
      switch_key({"RESTARTOVERWRITE"}, flag<&fvctrl::restart_overwrite>, "RESTART OVERWRITE",
                 "Error reading restart overwrite switch on line"),
      real_key({"DISPLAYDT", "SCREEN/LOGDISPLAYINTERVAL"}, reals<&fvctrl::display_dt>, "DISPLAY DT",
               "Error reading display timestep on line"),
      real_key({"STABILITYLIMITS"}, reals<&fvctrl::stability_limits>, "STABILITY LIMITS",
               "Error reading stability limits on line",
               in_metric(units::length, "Stability limits in metric units = ").then([](reader& r) {
                 // Giving the limits also turns their use on, so the key needs no separate switch
                 // beside it. The step is chained to the metric options, which keeps the unit
                 // conversion for this key.
                 r.ctrl.use_stability_limits = true;
               })),
  };
  return t;
}

}  // namespace fvctrl_reader
