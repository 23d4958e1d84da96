// Oxygen model.
#include "libbgm-water/bgm_oxygen.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_oxygen {

using namespace bgm_core;

// Tracks dissolved oxygen through exchange with the air at the surface and uptake by the sediment
// at the bottom. define reads the settings and resolves the ids and the optional sediment link
// that the other methods rely on. The surface step drives the flux by the gap between saturation
// and the present concentration, the benthic step limits uptake by oxygen and temperature, and
// calculate only reports saturation. Fluxes are per second inside the model and per day in the
// settings and diagnostics.
int32_t diag_level = 10;

namespace {
double last_cell_vel = 0.0001;  // [m s-1], kept from call to call
constexpr double wind_height = 10.0;  // [m]
}  // namespace

// Factor that lowers oxygen saturation with altitude. At h = 0 the pressure terms cancel and it is
// 1; at 1000 m the pressure ratio alone is about 0.887.
double bgm_oxygen_fp(double h, double ta) {
  // Standard atmosphere pressure at the altitude [kPa], and the water vapour pressure.
  const double ph = 101.325 * std::pow((288.0 - 0.0065 * h) / 288.0, 5.258643795229162);
  double pv = 0.0;
  if (ta > 0.0) {
    const double x = 16.4754 - 3840.7 / ta - 216961.0 / (ta * ta);
    // Below this exponent the vapour pressure is negligible and is set to 0 without calling exp.
    pv = x > -509.0 ? std::exp(x) : 0.0;
  }
  return (ph / 101.325) * (1.0 - pv / ph) / (1.0 - pv / 101.325);
}

void bgm_oxygen_data_t::define(int32_t namlst) {
  double oxy_initial = 300.0, oxy_min = 0.0, oxy_max = nan_value(), fsed = -20.0, ksed = 30.0, theta = 1.0, alt = 0.0;
  std::string fsed_oxy_variable;
  int32_t piston = 1;
  diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_oxygen",
                              {{"oxy_initial", oxy_initial},
                               {"oxy_min", oxy_min},
                               {"oxy_max", oxy_max},
                               {"fsed_oxy", fsed},
                               {"ksed_oxy", ksed},
                               {"theta_sed_oxy", theta},
                               {"fsed_oxy_variable", fsed_oxy_variable},
                               {"oxy_piston_model", piston},
                               {"altitude", alt},
                               {"diag_level", diag_level}});
  // Negative values mean uptake: the default of -20 per day becomes about -0.00023 per second.
  fsed_oxy = fsed / 86400.0;
  ksed_oxy = ksed;
  theta_sed_oxy = theta;
  altitude = alt;
  oxy_piston_model = piston;
  use_sed_model = !gen_string::is_blank(fsed_oxy_variable);

  id_oxy = bgm_define_variable("oxy", "mmol O2/m3", "oxygen", {oxy_initial, oxy_min, oxy_max});
  // A link that is not available (0) leaves the model as without it.
  use_sed_model = (id_fsed_oxy = bgm_link(fsed_oxy_variable, true)) > 0;
  if (diag_level > 0) {
    id_oxy_sat = bgm_define_diag_variable("sat", "%", "dissolved oxygen saturation");
    id_sed_oxy = bgm_define_sheet_diag_variable("oxy_dsf", "mmol O2/m2/d", "O2 exchange across sed/water interface");
    id_atm_oxy_exch =
        bgm_define_sheet_diag_variable("oxy_atm", "mmol O2/m2/d", "O2 exchange across atm/water interface");
  }
  if (diag_level >= 10) {
    id_sed_oxy_pel =
        bgm_define_diag_variable("oxy_dsfv", "mmol O2/m3/d", "O2 conc. change due to sediment oxygen demand");
    id_atm_oxy_exch3d = bgm_define_diag_variable("oxy_atmv", "mmol O2/m3/d", "O2 conc. change due to atmospheric flux");
  }
  id_temp = bgm_locate_global("temperature");
  id_salt = bgm_locate_global("salinity");
  id_wind = bgm_locate_sheet_global("wind_speed");
  id_larea = bgm_locate_sheet_global("layer_area");
  id_lht = bgm_locate_global("layer_ht");
  // Only piston models above 3 need the water velocity. The -1 makes calculate_surface skip the
  // lookup and use the kept velocity.
  id_cell_vel = oxy_piston_model > 3 ? bgm_locate_global("cell_vel") : -1;
}

void bgm_oxygen_data_t::calculate_surface(column_list& column, int32_t k) {
  const double t = column(id_temp).cell(k), s = column(id_salt).cell(k), o = column(id_oxy).cell(k);
  const double u = *column(id_wind).cell_sheet;
  const double ht = column(id_lht).cell(k);
  // The gas transfer sees a depth of at least 1 m, while the per-volume diagnostic below uses the
  // true thickness.
  const double h = std::max(ht, 1.0);
  if (id_cell_vel > 0) last_cell_vel = column(id_cell_vel).cell(k);
  bgm_util::piston_args a;
  a.vel = last_cell_vel;
  a.depth = h;
  a.schmidt_model = 2;
  a.piston_model = oxy_piston_model;
  const double kt = bgm_util::bgm_gas_piston_velocity(wind_height, u, t, s, a);
  const double fp = altitude > 1.0 ? bgm_oxygen_fp(altitude, 10.0) : 1.0;
  const double csat = bgm_util::bgm_oxygen_sat(s, t) * fp;
  // Positive into the water: kt = 0.00001, csat = 280 and o = 250 give 0.0003 per second, about 26
  // per day. Supersaturated water gives a negative flux.
  const double f = kt * (csat - o);
  *column(id_oxy).flux_atm = f;
  if (diag_level > 0) {
    *column(id_atm_oxy_exch).cell_sheet = f * 86400.0;
    column(id_oxy_sat).cell(k) = csat;
  }
  if (diag_level >= 10) column(id_atm_oxy_exch3d).cell(k) = f * 86400.0 / ht;
}

void bgm_oxygen_data_t::calculate(column_list& column, int32_t k) {
  const double t = column(id_temp).cell(k), s = column(id_salt).cell(k), o = column(id_oxy).cell(k);
  const double fp = altitude > 1.0 ? bgm_oxygen_fp(altitude, 10.0) : 1.0;
  const double csat = bgm_util::bgm_oxygen_sat(s, t);
  // Percentage of the altitude-corrected saturation: 210 against 280 at sea level gives 75.
  if (diag_level > 0) column(id_oxy_sat).cell(k) = o / (fp * csat) * 100.0;
}

void bgm_oxygen_data_t::calculate_benthic(column_list& column, int32_t k) {
  const double o = column(id_oxy).cell(k), t = column(id_temp).cell(k);
  // Oxygen limit times temperature factor, capped at 3 so that warm water cannot raise the demand
  // without bound. At o = ksed_oxy and 20 degrees it is 0.5, which halves fsed_oxy.
  const double f = std::min(o / (ksed_oxy + o) * std::pow(theta_sed_oxy, t - 20.0), 3.0);
  double fs = 0.0;
  if (use_sed_model) {
    fs = *column(id_fsed_oxy).cell_sheet / 86400.0;
    // A linked constant is a reference flux that still needs the limits, while a linked variable
    // is applied unchanged.
    if (bgm_is_const_var(id_fsed_oxy)) fs *= f;
  } else {
    fs = f * fsed_oxy;
  }
  column(id_oxy).flux_pel(k) += fs;
  if (diag_level > 0) *column(id_sed_oxy).cell_sheet = fs * 86400.0;
  // Spreads the flux per area over the layer thickness to give a concentration change per day.
  if (diag_level >= 10) column(id_sed_oxy_pel).cell(k) = fs * 86400.0 / column(id_lht).cell(k);
}

}  // namespace bgm_oxygen
