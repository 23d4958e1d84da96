// Start-up checks: imperial units with the models that do not take them, map outputs that
// cannot be written together, and a transport-mode run without its transport file.
#include "main/fvcheck_mod.hpp"

#include <algorithm>
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_type.hpp"

namespace fvcheck_mod {

namespace {

constexpr std::string_view sub = "fvcheck_initial_checks";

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
