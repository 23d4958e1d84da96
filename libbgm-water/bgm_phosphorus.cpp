// Phosphorus model.
#include "libbgm-water/bgm_phosphorus.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_phosphorus {

using namespace bgm_core;

// Handles phosphate in a water column: rain and dust input at the surface, exchange with the bed,
// and a split between a dissolved and an adsorbed pool. define reads the settings, converts daily
// rates to per second and registers the variables whose ids the other methods use, so it has to
// run first. The surface and benthic methods add fluxes, while equilibrate overwrites both pools
// directly from their sum. The adsorbed pool exists only with simpo4adsorption, and mobility then
// gives it a settling velocity. Diagnostics are converted back to per day.
int32_t diag_level = 10;

namespace {
constexpr double sec_per_day = 86400.0;
}

// Multiplies theta^(t - 45) by k_sal / (s + k_sal), so the factor is 1 at 45 degrees and zero
// salinity. With theta 1.02, k_sal 1000, t 20 and s 35 it is 0.610 * 0.966 = 0.589. A k_sal of 0
// switches the salinity part off and avoids 0/0 in fresh water.
double kpo4p_ft_fsal(double theta_kpo4, double k_sal, double s, double t) {
  const double fs = k_sal == 0.0 ? 1.0 : k_sal / (s + k_sal);
  return std::pow(theta_kpo4, t - 45.0) * fs;
}

void bgm_phosphorus_data_t::define(int32_t namlst) {
  // These locals hold the defaults in the units of the namelist, per day for fsed, w and pip_dd.
  // The members receive the converted values further down, so a rate must not be divided again
  // later.
  double frp_initial = 4.5, frp_min = 0.0, frp_max = nan_value(), fsed = 3.5, ksed = 30.0, theta = 1.05;
  std::string fsed_var, reactant, particle_link, target, ph_variable = "CAR_pH";
  bool ads = false, external = false, use_ph = false, dry = false, wet = false;
  int32_t model = 1;
  double kp = 1.05, th_kp = 1.02, ksal = 1000.0, kads = 1.05, qm = 1.05, w = 0.0, pip_dd = 0.0, frp_conc = 0.0;
  diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_phosphorus",
                              {{"frp_initial", frp_initial},
                               {"frp_min", frp_min},
                               {"frp_max", frp_max},
                               {"fsed_frp", fsed},
                               {"ksed_frp", ksed},
                               {"theta_sed_frp", theta},
                               {"fsed_frp_variable", fsed_var},
                               {"phosphorus_reactant_variable", reactant},
                               {"simpo4adsorption", ads},
                               {"po4adsorptionmodel", model},
                               {"ads_use_external_tss", external},
                               {"frp_ads_particle_link", particle_link},
                               {"po4sorption_target_variable", target},
                               {"kpo4p", kp},
                               {"theta_kpo4", th_kp},
                               {"k_sal", ksal},
                               {"kadsratio", kads},
                               {"qmax", qm},
                               {"ads_use_ph", use_ph},
                               {"ph_variable", ph_variable},
                               {"w_po4ads", w},
                               {"simdrydeposition", dry},
                               {"simwetdeposition", wet},
                               {"atm_pip_dd", pip_dd},
                               {"atm_frp_conc", frp_conc},
                               {"diag_level", diag_level}});
  fsed_frp = fsed / sec_per_day;
  w_po4ads = w / sec_per_day;
  atm_pip_dd = std::max(0.0, pip_dd / sec_per_day);
  atm_frp_conc = std::max(0.0, frp_conc);
  ksed_frp = ksed;
  theta_sed_frp = theta;
  simpo4adsorption = ads;
  po4adsorptionmodel = model;
  ads_use_external_tss = external;
  kpo4p = kp;
  theta_kpo4 = th_kp;
  k_sal = ksal;
  kadsratio = kads;
  qmax = qm;
  ads_use_ph = use_ph;
  simdrydeposition = dry;
  simwetdeposition = wet;

  id_frp = bgm_define_variable("frp", "mmol P/m3", "phosphorus", {frp_initial, frp_min, frp_max});
  // Links that are not available (0) leave the model as without them.
  ben_use_oxy = (id_oxy = bgm_link(reactant, false)) > 0;
  // When this link is found, its value replaces fsed_frp in calculate_benthic.
  ben_use_bgmsed = (id_fsed_frp = bgm_link(fsed_var, true)) > 0;
  id_frpads = -1;
  id_frpads_vvel = -1;
  if (simpo4adsorption) {
    if (ads_use_external_tss) {
      id_tssext = bgm_locate_global("tss");
    } else {
      // Without an external solids field the isotherm needs a solids variable of the model, so a
      // blank name ends the run before the lookup.
      if (gen_string::is_blank(target)) bgm_stop("");
      id_tss = bgm_locate_variable(gen_string::fit(target, 64));
      // The test uses w as read, per day, because w_po4ads is already divided by 86400. A w of
      // -1000, for example, is a switch and not a speed: mobility then takes the velocity from the
      // target's "_vvel" variable. w_po4ads is cleared here because the definition of frp_ads
      // below passes it on.
      if (w < -999.0) {
        id_frpads_vvel = bgm_locate_variable(gen_string::trim_right(target) + "_vvel");
        w_po4ads = 0.0;
      }
    }
    id_frpads = bgm_define_variable("frp_ads", "mmol P/m3", "adsorbed phosphate",
                                    {0.0, 0.0, nan_value(), w_po4ads});
    if (ads_use_ph) id_ph = bgm_locate_variable(gen_string::fit(ph_variable, 64));
    // If the pH variable has no positive id, equilibrate falls back to passing temperature and
    // salinity.
    ads_use_ph = ads_use_ph && id_ph > 0;
    id_frpads_set = bgm_define_diag_variable("frp_ads_set", "mmol P/m3/d", "adsobed PO4 sedimentation flux");
    id_frpads_res = bgm_define_diag_variable("frp_ads_res", "mmol P/m2/d", "adsobed PO4 resuspension flux");
    id_frp_srp = bgm_define_diag_variable("frp_srp", "mmol P/m3/d", "PO4 adsorption rate");
  }
  id_sed_frp = bgm_define_sheet_diag_variable("frp_dsf", "mmol P/m2/d", "PO4 exchange across sed/water interface");
  // The same condition guards the write in calculate_surface, so the id is not used unless it was
  // registered here.
  if (simdrydeposition || simwetdeposition) {
    id_atm_dep = bgm_define_sheet_diag_variable("dip_atm", "mmol P/m2/d", "DIP atmospheric deposition flux");
  }
  id_e_temp = bgm_locate_global("temperature");
  id_e_salt = bgm_locate_global("salinity");
  id_dz = bgm_locate_global("layer_ht");
  if (simwetdeposition) id_e_rain = bgm_locate_sheet_global("rain");
}

void bgm_phosphorus_data_t::calculate_surface(column_list& column, int32_t /*k*/) {
  if (simdrydeposition && simpo4adsorption) *column(id_frpads).flux_atm = atm_pip_dd;
  // Rain is taken per day and becomes per second before it is multiplied by the concentration:
  // 0.0864 m/d at 2 mmol/m3 gives 2e-6 mmol/m2/s.
  if (simwetdeposition) *column(id_frp).flux_atm += (*column(id_e_rain).cell_sheet / sec_per_day) * atm_frp_conc;
  if (simdrydeposition || simwetdeposition) {
    // Reads the accumulated flux back, so the diagnostic also covers what was in flux_atm before
    // this call.
    double f = *column(id_frp).flux_atm;
    if (simpo4adsorption) f += *column(id_frpads).flux_atm;
    *column(id_atm_dep).cell_sheet = f * sec_per_day;
  }
}

void bgm_phosphorus_data_t::calculate_benthic(column_list& column, int32_t k) {
  const double ft = std::pow(theta_sed_frp, column(id_e_temp).cell(k) - 20.0);
  const double fdo = ben_use_oxy ? ksed_frp / (column(id_oxy).cell(k) + ksed_frp) : 1.0;
  const double f = std::min(3.0, fdo * ft);
  double flux = 0.0;
  if (ben_use_bgmsed) {
    flux = *column(id_fsed_frp).cell_sheet / sec_per_day;
    // A linked flux is scaled only if it is a constant; one that varies is used as it comes, in
    // units per day.
    if (bgm_is_const_var(id_fsed_frp)) flux *= f;
  } else {
    flux = f * fsed_frp;
  }
  column(id_frp).flux_pel(k) += flux;
  *column(id_sed_frp).cell_sheet = flux * sec_per_day;
  if (simpo4adsorption) column(id_frpads_res).cell(k) = 0.0;
}

void bgm_phosphorus_data_t::equilibrate(column_list& column, int32_t k) {
  // Without adsorption id_frpads is -1 and must not be used as an index.
  if (!simpo4adsorption) return;
  const double t = column(id_e_temp).cell(k), s = column(id_e_salt).cell(k);
  const double frp = column(id_frp).cell(k), ads = column(id_frpads).cell(k);
  const double tss = ads_use_external_tss ? column(id_tssext).cell(k) : (id_tss > 0 ? column(id_tss).cell(k) : 0.0);
  const double kp = kpo4p * kpo4p_ft_fsal(theta_kpo4, k_sal, s, t);
  bgm_util::po4_args a;
  // Only one set of conditions is filled in: pH, or temperature and salinity. The other fields
  // keep the defaults of po4_args.
  if (ads_use_ph) {
    a.theph = column(id_ph).cell(k);
  } else {
    a.temp = t;
    a.salt = s;
  }
  double dis = 0.0, par = 0.0;
  // The isotherm gets the sum of both pools, so the earlier split does not matter, only the total.
  bgm_util::po4adsorptionfraction(po4adsorptionmodel, frp + ads, tss, kp, kadsratio, qmax, dis, par, a);
  column(id_frp).cell(k) = dis;
  column(id_frpads).cell(k) = par;
}

void bgm_phosphorus_data_t::mobility(column_list& column, int32_t k, col_view mob) {
  if (!simpo4adsorption) return;
  const double dz = column(id_dz).cell(k);
  // A linked velocity is per day and is converted here; w_po4ads was converted in define.
  const double v = id_frpads_vvel > 0 ? column(id_frpads_vvel).cell(k) / sec_per_day : w_po4ads;
  mob(id_frpads) = v;
  // Velocity over layer height times concentration, per day and with the sign of v: -1 m/d in a
  // 0.5 m layer holding 2 mmol/m3 gives -4 mmol/m3/d.
  column(id_frpads_set).cell(k) = v / dz * column(id_frpads).cell(k) * sec_per_day;
}

}  // namespace bgm_phosphorus
