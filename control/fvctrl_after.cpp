// The steps after the second pass: settings that depend on several keys, the sub-model control
// files and the final checks.
//
// In order: the thread count of a GPU run; the plot-control output without GIS support; the
// sediment control file; the particle-tracking control file; the water-quality control object
// and its control file; the inactive materials; the vertical mixing of a layered model given none,
// and the 3D constant vertical-mixing warning; the single mode of a depth-averaged model without
// MODE SPLIT; the default time-step limits; the closing log line.  Any error ends the steps at
// once, with the error left on the error stack.
#include <charconv>
#include <span>

#include "control/fvctrl_mod.hpp"
#include "control/fvctrl_reader.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvschedule_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/restart_values.hpp"
#include "particles/fvptm_class.hpp"
#include "particles/fvptm_mod.hpp"
#include "sediment/fvsed_class.hpp"
#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace fvctrl_reader {

namespace {

using ravlenfv_wq_api::WQ_CTRL;

void empty_line() { fvlog_mod::message("", "(a)"); }

// A failed call into the water-quality control object.
void wq_error(const reader& r) {
  // The library's messages begin with their own "ERROR:", which the error report puts first
  // anyway.
  std::string msg = gen_string::strtrim(r.wq_message);
  if (msg.starts_with("ERROR:")) msg = gen_string::strtrim(msg.substr(6));
  fverror_mod::fverr(sub, msg.empty() ? "Error in water quality model" : msg);
}

// False when the reader is to stop.  A sediment control file named without sediment is an
// error that lets the next steps run: the next error check ends the reader.
bool sediment(reader& r) {
  fvctrl& c = r.ctrl;
  if (!c.incl_sed[0]) {
    // The file is never read, but naming it means the user expects sediment.
    if (!c.sediment_control_file.empty()) {
      fverror_mod::fverr(sub, "A sediment control file has been specified, but 'Include Sediment == 0,0'");
    }
    return true;
  }
  empty_line();
  if (!fvsed_class::ctrl) {
    fverror_mod::fverr(sub, "The sediment control object has not been created");
    return false;
  }
  if (c.sediment_control_file.empty()) {
    fverror_mod::fverr(sub, "INCLUDE SEDIMENT switches sediment on, and the control file names no SEDIMENT CONTROL "
                            "FILE (the fractions and the bed)");
    return false;
  }
  fvsed_class::ctrl->ctrl_construct(c.sediment_control_file, c.run_stem, c.tform, c.tzero);
  if (fverror_mod::failed(sub)) return false;
  // A run without a fraction has nothing to settle or pick up: its first step read the settling
  // speeds that no fraction gave, and crashed.
  if (!r.sediment_fractions_found) {
    fverror_mod::fverr(sub, "Sediment control file " + c.sediment_control_file +
                                " has no FRACTION block: give each fraction as FRACTION == name ... END FRACTION");
    return false;
  }
  empty_line();
  if (c.nsed > max_sediment_fractions) {
    fverror_mod::fverr(sub, "Number of sediment fractions (Nsed) is greater than maximum allowed (" +
                                gen_string::int2str_s(max_sediment_fractions) + ").");
    return false;
  }
  return true;
}

bool particle_tracking(reader& r) {
  fvctrl& c = r.ctrl;
  if (!c.particle_tracking) return true;
  empty_line();
  if (!fvptm_class::ctrl) {
    fverror_mod::fverr(sub, "The particle tracking control object has not been created");
    return false;
  }
  fvptm_class::ctrl->ctrl_construct(c.particle_tracking_control_file, c.run_stem, c.tform, c.tzero);
  if (fverror_mod::failed(sub)) return false;
  empty_line();
  return true;
}

// The particle groups' names, which the water-quality model may attach constituents to.
std::span<const std::string> particle_group_names() {
  const auto* p = dynamic_cast<const fvptm_mod::fvptm_ctrl*>(fvptm_class::ctrl);
  if (!p || !p->groupnames.allocated()) return {};
  return {p->groupnames.begin(), static_cast<size_t>(p->groupnames.size())};
}

// The water-quality library works on heat, temperature and salinity.
bool wq_library_requirements(const fvctrl& c) {
  const char* missing = !c.incl_heat      ? "heat"
                        : !c.incl_temp[0] ? "temperature"
                        : !c.incl_sal[0]  ? "salinity"
                                          : nullptr;
  if (!missing) return true;
  fverror_mod::fverr(sub, "RAVLEN WQ Module requires simulation of " + std::string(missing) + ". Exiting");
  return false;
}

// The control object is created for every run; the model's control file is checked and read
// only when a model is named.
bool water_quality(reader& r) {
  fvctrl& c = r.ctrl;
  fvctrl_mod::wq_ctrl_allocate_model(c);
  if (c.water_quality_model <= 0) return true;
  empty_line();
  if (fverror_mod::failed(sub)) return false;
  r.wq_message.clear();
  if (c.water_quality_model == 2 && !wq_library_requirements(c)) return false;
  if (!c.water_quality_model_dir.empty()) {
    const std::string file = gen_file_mod::fullfile(c.water_quality_model_dir, c.water_quality_control_file);
    if (file.size() > fvctrl_type::file_len) {
      fverror_mod::fverr(sub, "Water quality control file name longer than " +
                                  gen_string::int2str_s(fvctrl_type::file_len) + " characters (" + file +
                                  ")");
      return false;
    }
    c.water_quality_control_file = file;
  }
  int32_t status = 0;
  // The library opens the file itself, so it gets the name resolved against the control file's
  // folder, as the sediment and particle control files are.
  const std::string wq_file = c.water_quality_control_file.empty()
                                  ? std::string()
                                  : gen_file_mod::fullpath(fvglobal_mod::path, c.water_quality_control_file);
  WQ_CTRL->check(wq_file, status, r.wq_message);
  if (status != 0) {
    wq_error(r);
    return false;
  }
  c.nwq = WQ_CTRL->nwat;
  if (WQ_CTRL->dt_update > 0.0) c.water_quality_update_dt = static_cast<float>(WQ_CTRL->dt_update);
  WQ_CTRL->construct(wq_file, c.run_stem, c.tform, c.tzero, particle_group_names(),
                     status, r.wq_message);
  if (status != 0) {
    wq_error(r);
    return false;
  }
  empty_line();
  return true;
}

// The least time step: the smallest of TIMESTEP LIMITS, or the CONSTANT TIMESTEP.
double least_step(const fvctrl& c, std::string& key) {
  const auto t = [](float v) { return restart_values::text(v); };
  if (c.tvar) {
    key = "TIMESTEP LIMITS == " + t(c.timestep_limits[0]) + ", " + t(c.timestep_limits[1]);
    return c.timestep_limits[0];
  }
  key = "CONSTANT TIMESTEP == " + t(c.timestep);
  return c.timestep;
}

// A list of global concentrations holds one value per constituent: a value more has no
// constituent (the line is not the model's), and water quality, which has no default, needs
// every one.  Sediment fractions and tracers left out start at 0.
bool global_concentration_counts(const fvctrl& c) {
  for (const fvctrl_type::initcond& ic : c.initcond) {
    if (ic.kind != "GLOBAL_SCALAR") continue;
    const bool wq = ic.variable == "WQ";
    const int32_t n = wq ? c.nwq : ic.variable == "SEDIMENT" ? c.nsed : ic.variable == "TRACER" ? c.ntrace : -1;
    if (n < 0 || ic.given == 0) continue;
    // (a list of a constituent the model does not simulate is not used)
    const bool simulated = wq ? c.water_quality_model > 0 : ic.variable == "SEDIMENT" ? c.incl_sed[0] : n > 0;
    if (simulated && (ic.given > n || (wq && ic.given < n))) {
      const char* what = wq ? "INITIAL WQ CONCENTRATION"
                            : ic.variable == "SEDIMENT" ? "INITIAL SEDIMENT CONCENTRATION" : "INITIAL TRACER CONCENTRATION";
      const char* of = wq ? " water quality constituent" : ic.variable == "SEDIMENT" ? " sediment fraction" : " tracer";
      const auto count = [](int32_t k, std::string_view noun) {
        return gen_string::int2str_s(k) + std::string(noun) + (k == 1 ? "" : "s");
      };
      fverror_mod::fverr(sub, std::string(what) + " gives " + count(ic.given, " value") + " for the " + count(n, of) +
                                  " of the model, on " + ic.where);
      return false;
    }
  }
  return true;
}

}  // namespace

void keep_schedule(const reader& r, std::string_view key, double seconds) {
  fvschedule_mod::keep(key, seconds, gen_string::strtrim(r.value), r.where());
}

void after_reading(reader& r) {
  fvctrl& c = r.ctrl;
  // A GPU run keeps one thread on the host.
  if (c.hardware_target == 1) fvctrl_mod::fvctrl_omp_set_num_threads(1);
  // A model that has switched plot control off itself (DISABLE VPC OUTPUT == 1) is not told so.
  if (c.vpc_output && !c.use_gis && !c.disable_vpc_output) {
    c.disable_vpc_output = true;
    fverror_mod::fvwarn("VPC outputs disabled as GIS integration has not been enabled for this model.");
  }
  if (!sediment(r) || !particle_tracking(r) || !water_quality(r) || !global_concentration_counts(c)) return;
  process_inactive_materials(r);
  if (fverror_mod::failed(sub)) return;
  // A layered model given no vertical mixing would run with its layers decoupled (CONSTANT 0):
  // the layers above the bed slide over it unchecked, five times the depth-averaged discharge in
  // a channel of 8 sigma layers.  It gets the mixing that carries the depth-averaged model's
  // discharge (docs/solver.md, "The log law in layers"); every mixing a file gives is kept.
  if (c.is3d && !r.vertical_mixing_given) {
    c.vert_mix_mod = 1;
    c.vert_mix_par = {c.kappa, c.kappa};
    char buf[32];
    const std::string k(buf, std::to_chars(buf, buf + sizeof buf, c.kappa).ptr);
    fvlog_mod::message("No VERTICAL MIXING MODEL given for a layered model: the vertical mixing is "
                       "VERTICAL MIXING MODEL == PARAMETRIC with VERTICAL MIXING PARAMETERS == " +
                           k + ", " + k,
                       "(a)");
  }
  if (c.is3d && c.vert_mix_mod == 0) {
    fverror_mod::fvwarn(
        "This is a 3D simulation and a constant viscosity/diffusivity vertical mixing model is being used. "
        "Should a "
        "more advanced mixing model have been specified?");
  }
  // One layer split into two modes carries the same equations twice: the split adds its
  // splitting error and the internal mode's passes, and no accuracy (docs/solver.md, "Mode
  // splitting in a depth-averaged run").  A depth-averaged model therefore takes one mode
  // unless its control file sets MODE SPLIT.
  if (!r.mode_split_given && !c.is3d && c.mode_split) {
    c.mode_split = false;
    fvlog_mod::message("No MODE SPLIT given: a depth-averaged model takes a single mode (MODE SPLIT == 0)", "(a)");
  }
  // Without a time-step key the step is the Courant number's, between limits a model at the
  // usual scales runs within (docs/control-keys.md), rather than a run that cannot take a step.
  if (!c.tvar && c.timestep == 0.0f) {
    c.tvar = true;
    c.timestep_limits = {0.001f, 30.0f};
    fvlog_mod::message(
        "No CONSTANT TIME STEP or TIMESTEP LIMITS given: the time step is chosen by the CFL rule within the default "
        "TIMESTEP LIMITS == 0.001, 30.0",
        "(a)");
  }
  // Every schedule of the control files (restarts, outputs, progress lines, updates) at least as
  // long as the least step, or 0 for every step.
  std::string step;
  const double least = least_step(c, step);
  if (const std::string refusal = fvschedule_mod::below_least_step(least, step); !refusal.empty()) {
    fverror_mod::fverr(sub, refusal);
    return;
  }
  fvlog_mod::message("Successfully processed input control files.", "(/a/)");
}

}  // namespace fvctrl_reader
