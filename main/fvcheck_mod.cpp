// Start-up checks: imperial units with the models that do not take them, map outputs that
// cannot be written together, and a transport-mode run without its transport file.
#include "main/fvcheck_mod.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "output/fvout_type.hpp"

namespace fvcheck_mod {

namespace {

constexpr std::string_view sub = "fvcheck_initial_checks";

// The time advances as t + dt in double precision.  A step below this many spacings of the
// doubles at the run's largest time is rounded by more than a thousandth of itself (at START
// TIME == -1e15 hours the spacing is 512 s: no shorter step moves the time at all).
constexpr double steps_per_spacing = 1000.0;
// No shallow-water step is shorter: 1e-6 s is the Courant step of a cell 0.3 mm wide under the
// 330 m/s of the deepest ocean's waves.
constexpr double min_step = static_cast<double>(1.0e-6f);  // as a time-step key holds it

std::string imperial(std::string_view what) {
  return "Imperial/US Customary/English Units are not yet supported for " + std::string(what) +
         ". Please use Units == Metric";
}

// The first imperial-units conflict, in the order of the checks; empty when none.
std::string imperial_conflict(const fvctrl_type::fvctrl& ctrl) {
  namespace g = fvglobal_mod;
  if (ctrl.ntrace >= 1) return imperial("tracer inputs");
  if (g::incl_sed[0]) return imperial("sediment transport inputs");
  if (g::incl_sal[1]) return imperial("density analysis of saline water");
  if (g::incl_temp[0] || g::incl_temp[1]) return imperial("water temperature analysis");
  if (g::incl_sed[1]) return imperial("density analysis with suspended sediment");
  if (ctrl.water_quality_model == 1) return imperial("external water quality model");
  if (g::incl_wind) return imperial("wind stress module");
  if (g::incl_mslp) return imperial("atmospheric pressure module");
  if (g::incl_wave) return imperial("wave bottom shear stress analysis");
  if (g::incl_wvstr) return imperial("wave radiation stress analysis");
  if (g::incl_stokes) return imperial("wave stokes drift analysis");
  if (g::incl_heat) return imperial("atmospheric heat module");
  if (g::incl_ice) return imperial("ice module");
  return {};
}

bool has_output(const fvctrl_type::fvctrl& ctrl, int32_t code) {
  if (!ctrl.output.allocated()) return false;
  for (const auto& o : ctrl.output) {
    if (o.type == code) return true;
  }
  return false;
}

bool has_transport_bc(const fvctrl_type::fvctrl& ctrl) {
  if (!ctrl.boundary.allocated()) return false;
  for (int64_t b = 1; b <= std::min<int64_t>(ctrl.nbc, ctrl.boundary.extent()); ++b) {
    if (gen_string::equal_nocase(ctrl.boundary(b).type, "TRANSPORT")) return true;
  }
  return false;
}

/// The least step [s] the model time resolves between times of magnitude up to t_max [s].
double least_resolved_step(double t_max) {
  const double spacing = std::nextafter(t_max, std::numeric_limits<double>::infinity()) - t_max;
  return std::max(min_step, steps_per_spacing * spacing);
}

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}

/// A run whose largest step the model time cannot resolve: why, or empty.
std::string unresolved_step(const fvctrl_type::fvctrl& ctrl) {
  const double largest = static_cast<double>(ctrl.tvar ? ctrl.timestep_limits[1] : ctrl.timestep);
  const double t_max = std::max(std::fabs(ctrl.t), std::fabs(ctrl.end_time));
  const double least = least_resolved_step(t_max);
  // a step of 0 or less is the reader's to refuse (and none set is given its default)
  if (!(largest > 0.0) || !(largest < least)) return {};
  const auto when = [&](double t) {
    return ctrl.tform == 0 ? number(t / 3600.0)
                           : gen_string::strtrim(util_gen_mod::convert_time_out(t, ctrl.tform, ctrl.tzero));
  };
  const std::string key =
      ctrl.tvar ? "TIMESTEP LIMITS == " + number(ctrl.timestep_limits[0]) + ", " + number(ctrl.timestep_limits[1])
                : "CONSTANT TIMESTEP == " + number(ctrl.timestep);
  return "The model time cannot resolve the time step: " + key + " allows steps of at most " + number(largest) +
         " s, below " + number(least) + " s, the least step the model time resolves between START TIME == " +
         when(ctrl.t) + " and END TIME == " + when(ctrl.end_time) +
         (least > min_step ? " (times that far from the reference time are held to " +
                                 number(least / steps_per_spacing) + " s; a run nearer to it resolves shorter steps)"
                           : std::string(" (no model's cells are small enough to need shorter steps)"));
}

}  // namespace

void fvcheck_initial_checks(const fvctrl_type::fvctrl& ctrl) {
  if (fvglobal_mod::is_imperial) {
    const std::string msg = imperial_conflict(ctrl);
    if (!msg.empty()) {
      fverror_mod::fverr(sub, msg);
      return;
    }
  }
  if (has_output(ctrl, fvout_type::XMDF) && has_output(ctrl, fvout_type::NETCDF)) {
    fverror_mod::fverr(sub,
                       "XMDF and NetCDF map outputs are incompatible. Please choose either XMDF or NetCDF.");
    return;
  }
  // An end before the start would end the run before its first step and report success.
  if (ctrl.end_time < ctrl.t) {
    fverror_mod::fverr(sub, "END TIME is before START TIME");
    return;
  }
  // A step that the time cannot take would keep the run at its start, writing a record each step.
  if (const std::string why = unresolved_step(ctrl); !why.empty()) {
    fverror_mod::fverr(sub, why);
    return;
  }
  // The time-step rule of transport mode lands the steps on the records of the transport file,
  // which only a TRANSPORT boundary provides: refuse the run before anything is read.
  if (fvglobal_mod::transport_mode && !has_transport_bc(ctrl)) {
    fverror_mod::fverr(
        sub,
        "Transport mode requires a boundary condition of type TRANSPORT (BC == TRANSPORT, file); "
        "none was found in the control file");
  }
}

}  // namespace fvcheck_mod
