// Carbon model.
#include "libbgm-water/bgm_carbon.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_carbon {

using namespace bgm_core;

// Keeps dissolved inorganic carbon and methane for a layered water column. define reads the
// configuration, registers the variables and stores the ids through which the other methods index
// a column, so it has to run first. Surface exchange then goes to flux_atm, while oxidation and
// bed release are added to flux_pel. equilibrate rewrites pH and pCO2 from the current DIC, and
// the stored pH is what the next surface call reads. diag_level is shared by all instances, so the
// last define decides it.
int32_t diag_level = 10;

namespace {

constexpr double sec_per_day = 86400.0;
// total_alkalinity writes its result through these, one for each caller, so the surface and
// equilibrium calculations never overwrite each other's value. An alk_mode outside 0 to 5 returns
// the kept number unchanged, which is 0 at the start.
double surface_talk = 0.0, equilibrium_talk = 0.0;  // alkalinity kept between calls [mol kg-1]

// Converts DIC from mmol m-3 to mol kg-1. Density over 1000 is kg per litre, so 2050 mmol m-3 at
// 1025 kg m-3 gives 2050 / (1.025 * 1e6) = 0.002 mol kg-1.
double tco2_of(double dic, double s, double t) { return dic / (seawater_density(s, t) / 1000.0 * 1e6); }

}  // namespace

// Returns a first-order rate coefficient that the caller multiplies by the methane concentration.
// The temperature factor is 1 at 20 degrees; with vt = 1.05 it is about 1.63 at 30 degrees. When o
// equals k the oxygen factor is one half. k + o must not be zero when use_oxy is set.
double bgm_carbon_fch4ox(bool use_oxy, double r, double k, double vt, double o, double t) {
  double f = r * std::pow(vt, t - 20.0);
  if (use_oxy) f *= o / (k + o);
  return f;
}

// Defaults sit in locals that are bound by name to the configuration entries, and are copied to
// the members after the read. The variables are registered last, because the values read decide
// which of them exist.
void bgm_carbon_data_t::define(int32_t namlst) {
  simdic = simch4 = false;
  double dic0 = 1000.0, ph0 = 7.5, ch40 = 4.5, ion = 0.0, r_ox = 0.01, k_ox = 0.01, vt = 1.05;
  std::string reactant, v_dic, v_ch4, v_ebb;
  double f_dic = 0.0, k_dic = 30.0, th_dic = 1.0, f_ch4 = 0.0, k_ch4 = 30.0, th_ch4 = 1.0;
  double a_co2 = 0.000367, a_ch4 = 1.76e-06, f_ebb = 0.0;
  int32_t co2_piston = 1, ch4_piston = 1, model = 1, alk = 1, ebb = 0;
  double all = 42.9512677, cll = 0.634, kll = -0.8247, disf1 = 0.07, disf2 = 0.33, disdp = 20.0;
  double ws = 0.0, tau0 = 1.0, maxmpb = 40.0, ik = 180.0;
  bool ebb_on = false;  // the configuration writer's switch of ebullition
  // Set again before the read, so that a second define does not inherit the level an earlier one
  // configured.
  diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_carbon",
                              {{"dic_initial", dic0},
                               {"ph_initial", ph0},
                               {"ch4_initial", ch40},
                               {"ionic", ion},
                               {"rch4ox", r_ox},
                               {"kch4ox", k_ox},
                               {"vtch4ox", vt},
                               {"methane_reactant_variable", reactant},
                               {"fsed_dic", f_dic},
                               {"ksed_dic", k_dic},
                               {"theta_sed_dic", th_dic},
                               {"fsed_dic_variable", v_dic},
                               {"fsed_ch4", f_ch4},
                               {"ksed_ch4", k_ch4},
                               {"theta_sed_ch4", th_ch4},
                               {"fsed_ch4_variable", v_ch4},
                               {"atm_co2", a_co2},
                               {"atm_ch4", a_ch4},
                               {"co2_piston_model", co2_piston},
                               {"ch4_piston_model", ch4_piston},
                               {"co2_model", model},
                               {"alk_mode", alk},
                               {"ebb_model", ebb},
                               {"fsed_ch4_ebb", f_ebb},
                               {"fsed_ebb_variable", v_ebb},
                               {"ch4_bub_all", all},
                               {"ch4_bub_cll", cll},
                               {"ch4_bub_kll", kll},
                               {"ch4_bub_disf1", disf1},
                               {"ch4_bub_disf2", disf2},
                               {"ch4_bub_disdp", disdp},
                               {"ch4_bub_ws", ws},
                               {"ch4_bub_tau0", tau0},
                               {"maxmpbprodn", maxmpb},
                               {"ikmpb", ik},
                               {"diag_level", diag_level},
                               {"simch4ebb", ebb_on}});
  // simCH4ebb = .true. switches ebullition on with the first model unless ebb_model names one.
  if (ebb_on && ebb <= 0) ebb = 1;
  // These three are configured per day and kept per second: 86.4 per day becomes 0.001 per second.
  // The diagnostics multiply by sec_per_day to get back.
  fsed_dic = f_dic / sec_per_day;
  fsed_ch4 = f_ch4 / sec_per_day;
  rch4ox = r_ox / sec_per_day;
  ksed_dic = k_dic;
  theta_sed_dic = th_dic;
  ksed_ch4 = k_ch4;
  theta_sed_ch4 = th_ch4;
  fsed_ch4_ebb = f_ebb;
  kch4ox = k_ox;
  vtch4ox = vt;
  atm_co2 = a_co2;
  atm_ch4 = a_ch4;
  ionic = ion;
  ch4_bub_all = all;
  ch4_bub_cll = cll;
  ch4_bub_kll = kll;
  ch4_bub_disf1 = disf1;
  ch4_bub_disf2 = disf2;
  ch4_bub_disdp = disdp;
  ch4_bub_ws = ws;
  ch4_bub_tau0 = tau0;
  maxmpbprodn = maxmpb;
  ikmpb = ik;
  co2_piston_model = co2_piston;
  ch4_piston_model = ch4_piston;
  co2_model = model;
  alk_mode = alk;
  ebb_model = ebb;
  // An initial value of -9999 or lower switches DIC off and pH with it; the flag then keeps the
  // other methods from using the unset ids.
  if (dic0 > -9999.0) {
    simdic = true;
    id_dic = bgm_define_variable("dic", "mmol C/m3", "dissolved inorganic carbon", {dic0, 0.0});
    id_ph = bgm_define_variable("pH", "-", "pH", {ph0, 0.0});
  }
  if (ch40 > -9999.0) {
    simch4 = true;
    id_ch4 = bgm_define_variable("ch4", "mmol C/m3", "methane", {ch40, 0.0});
  }
  // Ebullition needs methane, since the dissolved part of the bubbles is added to the methane
  // variable.
  simch4ebb = simch4 && ebb_model > 0;
  if (simch4ebb) id_ch4_bub = bgm_define_variable("ch4_bub", "mmol C/m3", "methane bubbles", {0.0, 0.0});
  // Links that are not available (0) leave the model as without them.
  use_oxy = (id_oxy = bgm_link(reactant, false)) > 0;
  // The id is stored and tested in one expression. A linked sediment flux replaces the configured
  // constant in calculate_benthic, where it is read as a daily value.
  use_sed_model_dic = (id_fsed_dic = bgm_link(v_dic, true)) > 0;
  use_sed_model_ch4 = (id_fsed_ch4 = bgm_link(v_ch4, true)) > 0;
  use_sed_model_ebb = (id_fsed_ch4_ebb = bgm_link(v_ebb, true)) > 0;
  // Registered at every diag_level, because calculate_surface and equilibrate write pCO2 without
  // testing the level.
  id_pco2 = bgm_define_diag_variable("pCO2", "atm", "pCO2");
  // The ids below exist only under these conditions, so each write to them must repeat the same
  // tests.
  if (diag_level > 0) {
    id_sed_dic = bgm_define_sheet_diag_variable("sed_dic", "mmol C/m2/d", "CO2 exchange across sed/water interface");
    id_atm_co2 = bgm_define_sheet_diag_variable("atm_co2_flux", "mmol C/m2/d", "CO2 exchange across atm/water interface");
    if (simch4) {
      id_ch4ox = bgm_define_diag_variable("ch4ox", "mmol C/m3/d", "methane oxidation rate");
      id_sed_ch4 = bgm_define_sheet_diag_variable("ch4_dsf", "mmol C/m2/d", "CH4 exchange across sed/water interface");
      id_atm_ch4 = bgm_define_sheet_diag_variable("ch4_atm", "mmol C/m2/d", "CH4 exchange across atm/water interface");
      if (simch4ebb) {
        id_sed_ch4_ebb_3d = bgm_define_diag_variable("ch4_ebb_dsfv", "mmol C/m3/d", "CH4 ebullition release rate");
        id_ch4_ebb_df = bgm_define_diag_variable("ch4_ebb_dis", "mmol C/m3/d", "CH4 bubble dissolution rate");
        id_sed_ch4_ebb =
            bgm_define_sheet_diag_variable("ch4_ebb_dsf", "mmol C/m2/d", "CH4 ebullition across sed/water interface");
        id_atm_ch4_ebb =
            bgm_define_sheet_diag_variable("ch4_ebb_atm", "mmol C/m2/d", "CH4 ebullition across atm/water interface");
      }
    }
  }
  id_temp = bgm_locate_global("temperature");
  id_salt = bgm_locate_global("salinity");
  id_extc = bgm_locate_global("extc_coef");
  id_par = bgm_locate_global("par");
  id_dz = bgm_locate_global("layer_ht");
  id_vel = bgm_locate_global("cell_vel");
  id_depth = bgm_locate_global("depth");
  id_wind = bgm_locate_sheet_global("wind_speed");
  if (simch4ebb) id_tau = bgm_locate_sheet_global("taub");
}

// DIC and methane are handled independently here. A positive f is a loss from the water, hence the
// minus sign on flux_atm, while the diagnostics keep the outward sign.
void bgm_carbon_data_t::calculate_surface(column_list& col, int32_t k) {
  if (!simdic && !simch4) return;
  const double t = col(id_temp).cell(k), s = col(id_salt).cell(k), wind = *col(id_wind).cell_sheet;
  // Depths below 1 are raised to 1 before they enter the piston velocity.
  const double depth = std::max(col(id_depth).cell(k), 1.0);
  const double vel = id_vel > 0 ? col(id_vel).cell(k) : 0.0001;
  bgm_util::piston_args a;
  a.vel = vel;
  a.depth = depth;
  if (simdic) {
    const double dic = col(id_dic).cell(k);
    double ko = 0.0, pco2 = 0.0;
    if (co2_model == 1) {
      const double tco2 = tco2_of(dic, s, t);
      // The pH solved in this branch is a local and is dropped; only equilibrate stores a new one.
      const double talk = total_alkalinity(alk_mode, s, t, dic, tco2, col(id_ph).cell(k), surface_talk);
      double ph = 0, unused = 0;
      co2sys(0, t, s, 0.0, talk, tco2, 0.0, ph, pco2, unused);
      ko = co2_solubility(s, t);
      col(id_pco2).cell(k) = pco2;
    } else if (co2_model == 2) {
      ko = co2_solubility(s, t);
      // The factor 1e-6 turns mmol m-3 into mol L-1: 16 mmol m-3 of CO2 with ko = 0.04 gives
      // 0.0004 atm. Any other co2_model leaves ko at 0 and thus the flux at 0.
      pco2 = bgm_carbon_co2(ionic, t, dic, col(id_ph).cell(k)) * 1e-6 / ko;
      col(id_pco2).cell(k) = pco2;
    }
    a.schmidt_model = 2;
    a.piston_model = co2_piston_model;
    const double kco2 = bgm_util::bgm_gas_piston_velocity(10.0, wind, t, s, a);
    // ko times the pressure difference is in mol L-1, and 1e6 makes it mmol m-3. With ko = 0.04,
    // pco2 = 0.0005 and atm_co2 = 0.0004 the difference is 4 mmol m-3, which the piston velocity
    // turns into a flux.
    const double f = 1e6 * kco2 * ko * (pco2 - atm_co2);
    *col(id_dic).flux_atm = -f;
    if (diag_level > 0) *col(id_atm_co2).cell_sheet = f * sec_per_day;
  }
  if (simch4) {
    // The argument block is reused, so both model selectors must be set again or the CO2 choices
    // would apply to methane.
    a.schmidt_model = 4;
    a.piston_model = ch4_piston_model;
    const double kch4 = bgm_util::bgm_gas_piston_velocity(10.0, wind, t, s, a);
    // Methane solubility (Wiesenburg and Guinasso 1979) [nmol L-1].
    const double tt = (t + 273.15) / 100.0;
    // atm_ch4 must be positive because its logarithm is taken.
    const double csat = std::exp(std::log(atm_ch4) - 415.2807 + 596.8104 / tt + 379.2599 * std::log(tt) - 62.0757 * tt +
                                 s * (-0.05916 + 0.032174 * tt - 0.0048198 * tt * tt));
    // 0.001 converts nmol L-1 to mmol m-3, so a csat of 3 counts as 0.003.
    const double f = kch4 * (col(id_ch4).cell(k) - 0.001 * csat);
    *col(id_ch4).flux_atm = -f;
    if (diag_level > 0) *col(id_atm_ch4).cell_sheet = f * sec_per_day;
  }
}

// Runs only when both pools exist, since the carbon leaving methane is added to DIC in the same
// amount and the total is kept.
void bgm_carbon_data_t::calculate(column_list& col, int32_t k) {
  if (!simdic || !simch4) return;
  const double ch4 = col(id_ch4).cell(k), t = col(id_temp).cell(k);
  // The 0 used without an oxygen link is never read by bgm_carbon_fch4ox, which skips the oxygen
  // factor then.
  const double o = use_oxy ? col(id_oxy).cell(k) : 0.0;
  const double ox = bgm_carbon_fch4ox(use_oxy, rch4ox, kch4ox, vtch4ox, o, t) * ch4;
  col(id_dic).flux_pel(k) += ox;
  col(id_ch4).flux_pel(k) -= ox;
  if (use_oxy) col(id_oxy).flux_pel(k) -= ox;
  if (diag_level > 0) col(id_ch4ox).cell(k) = ox * sec_per_day;
}

void bgm_carbon_data_t::calculate_benthic(column_list& col, int32_t k) {
  if (!simdic) return;
  const double dz = col(id_dz).cell(k), d = col(id_depth).cell(k), t = col(id_temp).cell(k);
  // A linked flux arrives per day and is divided here; the constant was already converted in
  // define.
  double fdic = use_sed_model_dic ? *col(id_fsed_dic).cell_sheet / sec_per_day : fsed_dic;
  double fch4 = use_sed_model_ch4 ? *col(id_fsed_ch4).cell_sheet / sec_per_day : fsed_ch4;
  double febb = 0.0;
  if (simch4ebb) febb = use_sed_model_ebb ? *col(id_fsed_ch4_ebb).cell_sheet / sec_per_day : fsed_ch4_ebb;
  const double ft_dic = std::pow(theta_sed_dic, t - 20.0), ft_ch4 = std::pow(theta_sed_ch4, t - 20.0);
  if (use_oxy) {
    const double o = col(id_oxy).cell(k);
    // Oxygen favours DIC release and suppresses methane release. With both half-saturations at 30
    // and oxygen at 90, DIC keeps 90 / 120 = 0.75 of its flux and methane 30 / 120 = 0.25.
    fdic = fdic * o / (ksed_dic + o) * ft_dic;
    fch4 = fch4 * ksed_ch4 / (ksed_ch4 + o) * ft_ch4;
    febb *= ft_ch4;
  } else {
    fdic *= ft_dic;
    fch4 *= ft_ch4;
    febb = ch4_bub_cll * std::exp((ch4_bub_all - d) * ch4_bub_kll) * febb * ft_ch4;
  }
  col(id_dic).flux_pel(k) += fdic;
  if (simch4) col(id_ch4).flux_pel(k) += fch4;
  if (diag_level > 0) {
    *col(id_sed_dic).cell_sheet = fdic * sec_per_day;
    if (simch4) *col(id_sed_ch4).cell_sheet = fch4 * sec_per_day;
  }
  if (simch4ebb) {
    // Bubbles from deeper water use the second dissolving fraction; a depth exactly equal to
    // ch4_bub_disdp still takes the first. With the defaults, a release of 10 at depth 25
    // dissolves 3.3 and reports 6.7 as reaching the atmosphere.
    const double fd = d > ch4_bub_disdp ? ch4_bub_disf2 : ch4_bub_disf1;
    col(id_ch4).flux_pel(k) += febb * fd;
    if (diag_level > 0) {
      col(id_ch4_ebb_df).cell(k) = febb * fd * sec_per_day;
      *col(id_atm_ch4_ebb).cell_sheet = (1.0 - fd) * febb * sec_per_day;
      *col(id_sed_ch4_ebb).cell_sheet = febb * sec_per_day;
      // Dividing by the layer height turns the areal release into a volume rate, so dz must not be
      // zero.
      col(id_sed_ch4_ebb_3d).cell(k) = febb * sec_per_day / dz;
    }
  }
}

// The stored pH is an input as well as a result: alk_mode 0 derives the alkalinity from it, and
// co2_model 2 starts its search there. With any other co2_model the pH is written back unchanged
// and pCO2 becomes 0.
void bgm_carbon_data_t::equilibrate(column_list& col, int32_t k) {
  if (!simdic) return;
  const double dic = col(id_dic).cell(k), s = col(id_salt).cell(k), t = col(id_temp).cell(k);
  double ph = col(id_ph).cell(k), pco2 = 0.0;
  if (co2_model == 1) {
    const double tco2 = tco2_of(dic, s, t);
    const double talk = total_alkalinity(alk_mode, s, t, dic, tco2, ph, equilibrium_talk);
    double unused = 0;
    co2sys(0, t, s, 0.0, talk, tco2, 0.0, ph, pco2, unused);
  } else if (co2_model == 2) {
    ionic_equilibrium(ionic, s, t, dic, ph, pco2);
  }
  col(id_pco2).cell(k) = pco2;
  col(id_ph).cell(k) = ph;
}

}  // namespace bgm_carbon
