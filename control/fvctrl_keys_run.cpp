// Run, file and hardware keys: the hardware and devices, which parts of the model run, the
// scalars carried, and the sub-model control files.
#include "control/fvctrl_reader.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "sediment/fvsed_class.hpp"

namespace fvctrl_reader {

namespace {

constexpr int32_t max_tracers = 100;

void hardware(reader& r) {
  if (r.hardware_given) {
    r.echo("HARDWARE", "OVERRIDDEN AT COMMAND LINE");
    return;
  }
  const std::string v = name_value(r);
  static constexpr std::string_view names[] = {"CPU", "GPU", "GPUCPU"};
  for (int32_t code = 0; code < 3; ++code) {
    if (v != names[code]) continue;
    r.ctrl.hardware_target = code;
    if (code == 1) r.ctrl.hardware_gpu = true;
    r.echo("HARDWARE TARGET", names[code]);
    return;
  }
  r.error_on_line("Unexpected hardware selection on line");
}

// Only one device number is taken, also under GPU DEVICE IDS.
void device_id(reader& r) {
  if (r.device_given) {
    r.echo("DEVICE ID", "OVERRIDDEN AT COMMAND LINE");
    return;
  }
  int32_t id = ravlen_fvc::fvcdeviceid;
  if (!r.read({id})) {
    r.error_on_line("Error reading device id on line");
    return;
  }
  ravlen_fvc::fvcdeviceid = id;
  if (id < 0) {
    r.error_on_line("device id cannot be negative");
    return;
  }
  r.echo("DEVICE ID", gen_string::int2str_s(id));
}

void kernel_limits(reader& r) {
  std::array<int32_t, 2> k = r.ctrl.kernel_limits;
  if (!r.read({std::span<int32_t>(k)})) {
    r.error_on_line("Error reading kernel limits on line");
    return;
  }
  r.ctrl.kernel_limits = k;
  r.echo("KERNEL LIMITS", gen_string::int2str_v(k));
}

// INCLUDE SALINITY, INCLUDE TEMPERATURE, INCLUDE SEDIMENT: the include switch, then the
// density-coupling switch.
struct scalar_pair {
  std::array<bool, 2>& (*field)(fvctrl&);
  std::string_view label;
  std::string_view couple_label;
  std::string_view msg;
  bool clear_on_zero;  // salinity keeps an earlier inclusion when switched to 0
};

void include_scalar(reader& r, const scalar_pair& s) {
  std::array<int32_t, 2> v = {-1, -1};  // an empty item is neither 1 nor 0
  if (!r.read({std::span<int32_t>(v)})) {
    r.error_on_line(s.msg);
    return;
  }
  std::array<bool, 2>& f = s.field(r.ctrl);
  if (v[0] == 1) {
    r.ctrl.incl_scalars = true;
    f[0] = true;
    r.echo(s.label, ".TRUE.");
    if (v[1] == 1) {
      f[1] = true;
      r.ctrl.baroclinic = true;
      r.echo(s.couple_label, ".TRUE.");
    } else if (v[1] == 0) {
      f[1] = false;
      r.echo(s.couple_label, ".FALSE.");
    } else {
      r.error_on_line(s.msg);
    }
  } else if (v[0] == 0) {
    if (s.clear_on_zero) f[0] = false;
    r.echo(s.label, ".FALSE.");
  } else {
    r.error_on_line(s.msg);
  }
}

void ntracer(reader& r) {
  int32_t n = r.ctrl.ntrace;
  if (!r.read({n})) {
    r.error_on_line("Error reading number of tracers on line");
    return;
  }
  r.ctrl.ntrace = n;
  if (n > max_tracers) {
    r.error_on_line("Number of tracers must not be greater than " + gen_string::int2str_s(max_tracers) + " on line");
  }
  if (r.ctrl.ntrace < 1) {
    if (n < 0) fverror_mod::fvwarn("NTRACER == " + gen_string::int2str_s(n) + " is below 0: the run has no tracers");
    r.ctrl.ntrace = 0;
  } else {
    r.ctrl.incl_scalars = true;
  }
  r.echo("NTRACER", gen_string::int2str_s(r.ctrl.ntrace));
}

// The sediment control object pre-scans its file for the number of fractions and the
// morphological coupling; the file itself is read after the second pass.
void sediment_control_file(reader& r) {
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  fvctrl& c = r.ctrl;
  c.sediment_control_file = *f;
  r.echo("SEDIMENT CONTROL FILE", *f);
  if (!fvsed_class::ctrl) {
    fverror_mod::fverr(sub, "The sediment control object has not been created");
    return;
  }
  fvsed_class::ctrl->ctrl_checkfvm(*f, c.morph_coupled, c.nsed);
  if (fverror_mod::failed(sub)) return;
  r.sediment_fractions_found = c.nsed >= 1;
  if (c.nsed < 1 || c.nsed > max_sediment_fractions) {
    fverror_mod::fvwarn(
        "Could not determine number of sediment fractions (Nsed), or Nsed was outside allowable limits.");
    if (c.nsed <= 0) c.nsed = 1;  // a count above the limit is refused after reading when sediment is on
  }
}

// The particle-tracking control file is read after the second pass.
void particle_tracking_control_file(reader& r) {
  const std::optional<std::string> f = path_value(r, r.value);
  if (!f) return;
  r.ctrl.particle_tracking_control_file = *f;
  r.ctrl.particle_tracking = true;
  r.echo("PARTICLE TRACKING CONTROL FILE", *f);
}

}  // namespace

const key_table& run_keys() {
  static const key_table t = {
      no_action_key({"LOGDIR", "LOGFOLDER"}),  // read before the log opens
      // read before the log opens too; here its value is held to a switch's (the scan takes
      // any integer but 0 as on, and passes over what it cannot read)
      switch_key({"MKDIR", "MAKEDIR"}, nullptr, "", "Error reading make directory switch on line"),
      no_action_key({"LEGACYINCLUDEPATHS"}),                       // pass 1
      no_action_key({"DEBUGFILETEST"}),                            // pass 1
      special_key({"HARDWARE"}, hardware),
      special_key({"DEVICEID", "GPUDEVICEIDS"}, device_id),
      special_key({"KERNELLIMITS"}, kernel_limits),
      special_key({"INCLUDE", "READFILE"}, include_file),
      // Set in pass 1; checked and echoed here.
      switch_key({"SPHERICAL"}, nullptr, "SPHERICAL", "Error reading spherical coordinate switch on line"),
      switch_key({"DISABLEHYDROS"}, flag<&fvctrl::disable_hydros>, "DISABLE HYDROS",
                 "Error reading disable hydros switch on line"),
      special_key({"MODESPLIT"},
                  [](reader& r) {
                    r.mode_split_given = true;
                    read_switch(r, flag<&fvctrl::mode_split>, "MODE SPLIT", "Error reading mode split switch on line");
                  }),
      switch_key({"EXTERNALMODE2D"}, flag<&fvctrl::external_mode_2d>, "EXTERNAL MODE 2D",
                 "Error reading external mode 2d switch on line"),
      special_key({"INCLUDESALINITY"},
                  [](reader& r) {
                    include_scalar(r, {[](fvctrl& c) -> std::array<bool, 2>& { return c.incl_sal; }, "INCLUDE SALINITY",
                                       "COUPLE SALINITY DENSITY", "Error reading include salinity switches on line",
                                       false});
                  }),
      special_key({"INCLUDETEMPERATURE"},
                  [](reader& r) {
                    include_scalar(r, {[](fvctrl& c) -> std::array<bool, 2>& { return c.incl_temp; },
                                       "INCLUDE TEMPERATURE", "COUPLE TEMPERATURE DENSITY",
                                       "Error reading include temperature switch on line", true});
                  }),
      special_key({"INCLUDESEDIMENT"},
                  [](reader& r) {
                    include_scalar(r, {[](fvctrl& c) -> std::array<bool, 2>& { return c.incl_sed; }, "INCLUDE SEDIMENT",
                                       "COUPLE SEDIMENT DENSITY", "Error reading include sediment switch on line", true});
                  }),
      special_key({"NTRACER"}, ntracer),
      special_key({"SEDIMENTCONTROLFILE"}, sediment_control_file),
      special_key({"PARTICLETRACKINGCONTROLFILE"}, particle_tracking_control_file),
  };
  return t;
}

}  // namespace fvctrl_reader
