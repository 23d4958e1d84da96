// Nitrogen model.
#include "libbgm-water/bgm_nitrogen.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_nitrogen {

using namespace bgm_core;

// Computes nitrogen sources and sinks layer by layer and adds them to the flux arrays of the
// column. define has to run first, since it converts the per-day settings to per-second rates and
// fills the indices that the calculate methods use. The value of simn2o then selects the
// water-column scheme: 2 takes a separate nitrite pathway, while the other values share the
// ammonium-nitrate scheme, to which 1 adds N2O terms. Fluxes are kept per second, and the
// diagnostics are multiplied back to per day. The cell velocity used for gas exchange is namespace
// state shared by all model instances.
int32_t diag_level = 10;

namespace {

// Starting value for the gas exchange when no cell velocity variable is found; any instance that
// finds one overwrites it for all.
double last_cell_vel = 0.0001;  // [m s-1], kept from call to call
constexpr double sec_per_day = 86400.0;

double linked_sheet(const column_list& c, int32_t id) { return *c(id).cell_sheet; }

}  // namespace

// The rising branch is scaled to meet the plateau: at pH 7.1 its numerator is 0.39992, which the
// divisor turns into 1. The last branch goes negative above pH 9, where the final max returns 0.
double nitrfphfunction(double ph) {
  double f = 0.0;
  if (ph <= 5.5) {
    f = 0.0;
  } else if (ph < 7.1) {
    f = ((ph - 5.5) * 2.0 / 7.1 - (ph - 5.5) * (ph - 5.5) / 50.41) / 0.3999206506645506;
  } else if (ph <= 7.9) {
    f = 1.0;
  } else {
    f = (81.0 - 142.20000000000002 + 15.8 * ph - ph * ph) / 62.410000000000004;
  }
  return std::max(f, 0.0);
}

// Equals 1 up to s0 and then falls hyperbolically, reaching one half at k_sal above s0. With k_sal
// = 20 and s0 = 40, a salinity of 60 gives 20/40 = 0.5.
double nitrfsalfunction(int32_t sal_model, double k_sal, double s0, double s) {
  if (sal_model != 1 || s <= s0) return 1.0;
  return std::max(k_sal / (k_sal - s0 + s), 0.0);
}

// Reads into locals that hold the defaults, so a key absent from the group keeps its default, then
// converts and stores them. Variables are registered and linked only after that, because simn2o
// and the deposition switches decide which ones exist.
void bgm_nitrogen_data_t::define(int32_t namlst) {
  double n_min = 0.0, n_max = 1000000.0, nit_initial = 4.5, amm_initial = 4.5, n2o_initial = 0.0, no2_initial = 0.0;
  double r_nitrif = 0.01, r_denit = 0.01, f_amm = 0.0, f_nit = 0.0, k_nitrif = 150.0, k_denit = 150.0;
  double k_sed_amm = 30.0, k_sed_nit = 30.0, k_part = 20.0, k_in = 0.886;
  // The nitrite-pathway rate constants have no default of their own: without them the pathway
  // runs at rate 0.
  double r_no2o2 = 0.0, r_nh4o2 = 0.0, r_nh4no2 = 0.0;
  double th_nitrif = 1.0, th_denit = 1.0, th_sed_amm = 1.0, th_sed_nit = 1.0;
  std::string reactant, denit_product, ph_var, v_amm, v_nit, v_n2o, v_no2;
  int32_t sim_n2o = 0, o_lim = 1, piston = 4, nit_model = 1;
  double a_n2o = 3.2e-07, r_n2o = 0.0015, f_n2o = 0.0, k_sed_n2o = 30.0, ranammox = 0.0, k_anammox = 0.0;
  double r_dnra = 0.0, k_nit = 150.0, k_amm = 150.0, k_dnra = 150.0, ksal = 20.0, s_0 = 40.0;
  bool ph_on = false, light_on = false, sal_on = false, dry = false, wet = false;
  double din_dd = 0.0, din_conc = 0.0, pn_dd = 0.0, f_nox = 0.5;
  diag_level = 10;
  bgm_nml::read_group_or_stop(
      namlst, "bgm_nitrogen",
      {{"n_min", n_min}, {"n_max", n_max}, {"nit_initial", nit_initial}, {"amm_initial", amm_initial},
       {"n2o_initial", n2o_initial}, {"no2_initial", no2_initial}, {"rnitrif", r_nitrif}, {"rdenit", r_denit},
       {"fsed_amm", f_amm}, {"fsed_nit", f_nit}, {"knitrif", k_nitrif}, {"kdenit", k_denit},
       {"ksed_amm", k_sed_amm}, {"ksed_nit", k_sed_nit}, {"kpart_ammox", k_part}, {"kin_deamm", k_in},
       {"rno2o2", r_no2o2}, {"rnh4o2", r_nh4o2}, {"rnh4no2", r_nh4no2}, {"theta_nitrif", th_nitrif},
       {"theta_denit", th_denit}, {"theta_sed_amm", th_sed_amm}, {"theta_sed_nit", th_sed_nit},
       {"nitrif_reactant_variable", reactant}, {"denit_product_variable", denit_product},
       {"nitrif_ph_variable", ph_var}, {"fsed_amm_variable", v_amm}, {"fsed_nit_variable", v_nit},
       {"fsed_n2o_variable", v_n2o}, {"fsed_no2_variable", v_no2}, {"simn2o", sim_n2o}, {"atm_n2o", a_n2o},
       {"oxy_lim", o_lim}, {"rn2o", r_n2o}, {"fsed_n2o", f_n2o}, {"ksed_n2o", k_sed_n2o},
       {"n2o_piston_model", piston}, {"ranammox", ranammox}, {"kanammox", k_anammox}, {"rdnra", r_dnra},
       {"kanmx_nit", k_nit}, {"kanmx_amm", k_amm}, {"kdnra_oxy", k_dnra}, {"simnitrfph", ph_on},
       {"simnitrflight", light_on}, {"simnitrfsal", sal_on}, {"k_sal", ksal}, {"s0", s_0},
       {"simdrydeposition", dry}, {"simwetdeposition", wet}, {"atm_din_dd", din_dd}, {"atm_din_conc", din_conc},
       {"atm_pn_dd", pn_dd}, {"f_dindep_nox", f_nox}, {"fsed_nit_model", nit_model}, {"diag_level", diag_level}});
  // The anammox rate used in calculate comes from kanammox; a ranammox above this tiny threshold
  // is refused.
  if (ranammox > 1e-10) bgm_stop("");
  simnitrfph = ph_on;
  simnitrfsal = sal_on;
  sal_model = simnitrfsal ? 1 : 0;
  // Rates are given per day and stored per second: 0.01 per day becomes about 1.16e-7 per second.
  rnitrif = r_nitrif / sec_per_day;
  rdenit = r_denit / sec_per_day;
  rn2o = r_n2o / sec_per_day;
  kanammox = k_anammox / sec_per_day;
  rdnra = r_dnra / sec_per_day;
  rno2o2 = r_no2o2 / sec_per_day;
  rnh4o2 = r_nh4o2 / sec_per_day;
  rnh4no2 = r_nh4no2 / sec_per_day;
  fsed_amm = f_amm / sec_per_day;
  fsed_nit = f_nit / sec_per_day;
  fsed_n2o = f_n2o / sec_per_day;
  fsed_no2 = 0.0;
  // These bases are raised to the power t - 20, so a value far from 1 would change the bed flux
  // drastically; they are held within 0.5 to 1.5.
  theta_sed_amm = std::clamp(th_sed_amm, 0.5, 1.5);
  theta_sed_nit = std::clamp(th_sed_nit, 0.5, 1.5);
  // Negative deposition settings become 0, so deposition cannot act as a sink.
  atm_din_dd = std::max(0.0, din_dd / sec_per_day);
  atm_pn_dd = std::max(0.0, pn_dd / sec_per_day);
  atm_din_conc = std::max(0.0, din_conc);
  f_dindep_nox = std::clamp(f_nox, 0.0, 1.0);
  knitrif = k_nitrif;
  kdenit = k_denit;
  ksed_amm = k_sed_amm;
  ksed_nit = k_sed_nit;
  ksed_n2o = k_sed_n2o;
  kpart_ammox = k_part;
  kin_deamm = k_in;
  theta_nitrif = th_nitrif;
  theta_denit = th_denit;
  simn2o = sim_n2o;
  atm_n2o = a_n2o;
  oxy_lim = o_lim;
  n2o_piston_model = piston;
  kanmx_nit = k_nit;
  kanmx_amm = k_amm;
  kdnra_oxy = k_dnra;
  simnitrflight = light_on;
  k_sal = ksal;
  s0 = s_0;
  simdrydeposition = dry;
  simwetdeposition = wet;
  fsed_nit_model = nit_model;

  id_amm = bgm_define_variable("amm", "mmol N/m3", "ammonium", {amm_initial, n_min, n_max});
  id_nox = bgm_define_variable("nit", "mmol N/m3", "nitrate", {nit_initial, n_min, n_max});
  if (simn2o > 0) {
    // The N2O options depend on dissolved oxygen, so a name for the oxygen variable is required
    // before n2o is registered.
    if (gen_string::is_blank(reactant)) bgm_stop("");
    id_n2o = bgm_define_variable("n2o", "mmol N/m3", "nitrous oxide", {n2o_initial, n_min, n_max});
    if (simn2o > 1) id_no2 = bgm_define_variable("no2", "mmol N/m3", "nitrite", {no2_initial, n_min, n_max});
  }
  id_oxy = bgm_link(reactant, false);
  use_oxy = id_oxy > 0;
  use_ph = !gen_string::is_blank(ph_var);
  // The pH factor stays on only if a variable is named and its link succeeds; calculate reads
  // id_ph on the strength of this flag alone.
  if (!use_ph) simnitrfph = false;
  if (simnitrfph) id_ph = bgm_link(ph_var, false);
  simnitrfph = simnitrfph && id_ph > 0;
  // Linked bed fluxes are optional. Where the index is below 1, calculate_benthic falls back on
  // the constant flux from the settings.
  id_fsed_amm = bgm_link(v_amm, true);
  id_fsed_nit = bgm_link(v_nit, true);
  if (simn2o > 0) id_fsed_n2o = bgm_link(v_n2o, true);
  if (simn2o > 1) id_fsed_no2 = bgm_link(v_no2, true);
  use_sed_model_amm = id_fsed_amm > 0;
  use_sed_model_nit = id_fsed_nit > 0;
  use_sed_model_n2o = id_fsed_n2o > 0;
  use_sed_model_no2 = id_fsed_no2 > 0;

  id_sed_amm = bgm_define_sheet_diag_variable("amm_dsf", "mmol N/m2/d", "ammonium sediment flux");
  id_sed_nit = bgm_define_sheet_diag_variable("nit_dsf", "mmol N/m2/d", "nitrate sediment flux");
  if (simn2o > 0) id_sed_n2o = bgm_define_sheet_diag_variable("n2o_dsf", "mmol N/m2/d", "n2o sediment flux");
  if (simn2o > 1) id_sed_no2 = bgm_define_sheet_diag_variable("no2_dsf", "mmol N/m2/d", "no2 sediment flux");
  id_nitrf = bgm_define_diag_variable("nitrif", "mmol N/m3/d", "nitrification rate");
  id_denit = bgm_define_diag_variable("denit", "mmol N/m3/d", "de-nitrification rate");
  id_anammox = bgm_define_diag_variable("anammox", "mmol N/m3/d", "anammox rate");
  id_dnra = bgm_define_diag_variable("dnra", "mmol N/m3/d", "dnra rate");
  if (simn2o > 0) {
    id_n2op = bgm_define_diag_variable("n2oprod", "mmol N/m3/d", "n2o prod rate");
    id_atm_n2o = bgm_define_sheet_diag_variable("n2o_atm", "mmol N/m2/d", "n2o atmospheric flux");
  }
  if (simdrydeposition || simwetdeposition) {
    id_atm_dep = bgm_define_sheet_diag_variable("din_atm", "mmol N/m2/d", "din atmospheric deposition flux");
  }
  id_temp = bgm_locate_global("temperature");
  id_salt = bgm_locate_global("salinity");
  if (simwetdeposition) id_e_rain = bgm_locate_sheet_global("rain");
  // calculate_surface uses these under the same simn2o condition, so the two conditions must
  // change together.
  if (simn2o > 0) {
    id_wind = bgm_locate_sheet_global("wind_speed");
    id_e_depth = bgm_locate_global("layer_ht");
    id_cell_vel = bgm_locate_global("cell_vel");
  }
}

// Gas exchange comes first, then dry deposition, then wet. The deposition order matters because
// the dry part assigns flux_atm and the wet part adds to it; swapped, the wet share would be lost.
void bgm_nitrogen_data_t::calculate_surface(column_list& column, int32_t k) {
  if (simn2o > 0) {
    const double t = column(id_temp).cell(k), s = column(id_salt).cell(k);
    // Depths below 1 are raised to 1 before they enter the piston velocity.
    const double u = *column(id_wind).cell_sheet, h = std::max(column(id_e_depth).cell(k), 1.0);
    if (id_cell_vel > 0) last_cell_vel = column(id_cell_vel).cell(k);
    bgm_util::piston_args a;
    a.vel = last_cell_vel;
    a.depth = h;
    a.piston_model = n2o_piston_model;
    const double kn2o = bgm_util::bgm_gas_piston_velocity(10.0, u, t, s, a);
    const double csat = bgm_util::bgm_n2o_sat(s, t) * atm_n2o;
    // Positive when the water holds more N2O than its equilibrium with the air, which means a
    // loss. The water flux therefore takes the opposite sign, while the diagnostic reports the
    // loss as positive.
    const double f = kn2o * (column(id_n2o).cell(k) - csat);
    *column(id_n2o).flux_atm = -f;
    *column(id_atm_n2o).cell_sheet = f * sec_per_day;
  }
  if (simdrydeposition) {
    *column(id_nox).flux_atm = atm_din_dd * f_dindep_nox;
    *column(id_amm).flux_atm = atm_din_dd * (1.0 - f_dindep_nox);
  }
  if (simwetdeposition) {
    // The rain value is divided from per day to per second before it is multiplied by the
    // concentration in the rain.
    const double wet = (*column(id_e_rain).cell_sheet / sec_per_day) * atm_din_conc;
    *column(id_nox).flux_atm += f_dindep_nox * wet;
    *column(id_amm).flux_atm += (1.0 - f_dindep_nox) * wet;
  }
  // Taken after both parts, so the diagnostic holds the sum of the nitrate and ammonium surface
  // fluxes.
  if (simdrydeposition || simwetdeposition) {
    *column(id_atm_dep).cell_sheet = (*column(id_nox).flux_atm + *column(id_amm).flux_atm) * sec_per_day;
  }
}

void bgm_nitrogen_data_t::calculate(column_list& column, int32_t k) {
  const double t = column(id_temp).cell(k), s = column(id_salt).cell(k);
  const double a = column(id_amm).cell(k), n = column(id_nox).cell(k);
  // Without a linked oxygen variable the water counts as well oxygenated, at 300.
  const double o = id_oxy > 0 ? column(id_oxy).cell(k) : 300.0;
  const double ph = simnitrfph ? column(id_ph).cell(k) : 7.0;
  auto add_oxy = [&](double r) {
    if (id_oxy > 0) column(id_oxy).flux_pel(k) += r;
  };
  // This pathway replaces everything below it and returns early, setting the denitrification and
  // DNRA diagnostics to 0 so that no old values remain.
  if (simn2o == 2) {
    const double no2 = column(id_no2).cell(k);
    const double r = rnh4o2 * a * o;
    // Oxygen splits the ammonium oxidation r between nitrite and N2O, with rn + 2 rp = r. At o
    // equal to kpart_ammox, rn is 0.5 r and rp is 0.25 r.
    const double rn = r * o / (o + kpart_ammox), rp = 0.5 * r * kpart_ammox / (o + kpart_ammox);
    // rx oxidises nitrite to nitrate. ra is anammox, which takes equal amounts of nitrite and
    // ammonium and fades as oxygen rises above kin_deamm.
    const double rx = rno2o2 * no2 * o, ra = rnh4no2 * no2 * a * kin_deamm / (o + kin_deamm);
    column(id_nox).flux_pel(k) += rx;
    column(id_no2).flux_pel(k) += rn - rx - ra;
    column(id_n2o).flux_pel(k) += rp;
    column(id_amm).flux_pel(k) -= r + ra;
    add_oxy(-(rx + rn + rp));
    column(id_nitrf).cell(k) = r * sec_per_day;
    column(id_anammox).cell(k) = ra * sec_per_day;
    column(id_n2op).cell(k) = rp * sec_per_day;
    column(id_denit).cell(k) = 0.0;
    column(id_dnra).cell(k) = 0.0;
    return;
  }
  const double fo = use_oxy ? o / (knitrif + o) : 1.0;
  // The temperature factor is 1 at 20 degC; a theta of 1.05 gives about 1.63 at 30 degC.
  double nitrf = rnitrif * fo * std::pow(theta_nitrif, t - 20.0) * a;
  if (simnitrfph) nitrf *= nitrfphfunction(ph);
  if (simnitrfsal) nitrf *= nitrfsalfunction(sal_model, k_sal, s0, s);
  double fdo = 1.0;
  if (use_oxy) {
    // Oxygen inhibits denitrification either hyperbolically or exponentially: at o = kdenit the
    // factor is 0.5 for option 1 and about 0.37 for option 2. Other options leave it at 1.
    if (oxy_lim == 1) fdo = kdenit / (o + kdenit);
    if (oxy_lim == 2) fdo = std::exp(-o / kdenit);
  }
  const double fn = n / (5.0 + n);  // nitrate half-saturation 5 mmol N/m3
  // Because fn is multiplied by n again, the rate is nearly quadratic at low nitrate and nearly
  // linear at high nitrate.
  double denit = rdenit * fdo * std::pow(theta_denit, t - 20.0) * fn * n;
  if (simnitrfsal) denit *= nitrfsalfunction(sal_model, k_sal, s0, s);
  double pd = 0.0, cn = 0.0, pn = 0.0;
  if (simn2o == 1) {
    pd = 0.5 * denit;
    // N2O is consumed almost only in anoxic water: at o = 3 the exponential is already down to
    // about 0.00005.
    cn = rn2o * column(id_n2o).cell(k) * std::exp(-o / 0.3);
    // The yield from nitrification grows as oxygen falls, and the threshold of 3 keeps the
    // division away from zero.
    pn = o > 3.0 ? (0.26 / o - 0.0006) * nitrf : 0.0;
  }
  double anammox = 0.0, dnra = 0.0;
  if (use_oxy) {
    // Nitrate scaled down by oxygen: half of n remains at o = 3.125, the level at which anammox is
    // cut off altogether.
    const double x = (1.0 - o / (o + 3.125)) * n;
    anammox = o < 3.125 ? kanammox * x / (kanmx_nit + x) * a / (kanmx_amm + a) : 0.0;
    dnra = rdnra * kdnra_oxy / (o + kdnra_oxy) * n;
  }
  // The two anammox shares add up to 1, so the rate counts nitrogen lost from both pools: a rate
  // of 10 takes 4.31 from ammonium and 5.69 from nitrate. DNRA only moves nitrogen from nitrate to
  // ammonium.
  column(id_amm).flux_pel(k) += -nitrf - 0.4310344827586207 * anammox + dnra;
  column(id_nox).flux_pel(k) += nitrf - denit - 0.5689655172413793 * anammox - dnra;
  if (simn2o == 1) column(id_n2o).flux_pel(k) += pd - cn + pn;
  // Oxidising one ammonium to nitrate uses two O2.
  add_oxy(-2.0 * nitrf);
  column(id_nitrf).cell(k) = nitrf * sec_per_day;
  column(id_denit).cell(k) = denit * sec_per_day;
  column(id_anammox).cell(k) = anammox * sec_per_day;
  column(id_dnra).cell(k) = dnra * sec_per_day;
  if (simn2o == 1) column(id_n2op).cell(k) = (pd + pn) * sec_per_day;
}

// Linked fluxes arrive per day and are converted here, whereas the constants were already
// converted in define.
void bgm_nitrogen_data_t::calculate_benthic(column_list& column, int32_t k) {
  const double t = column(id_temp).cell(k);
  double fa = id_fsed_amm >= 1 ? linked_sheet(column, id_fsed_amm) / sec_per_day : fsed_amm;
  double fn = id_fsed_nit >= 1 ? linked_sheet(column, id_fsed_nit) / sec_per_day : fsed_nit;
  const double fo = id_fsed_n2o >= 1 ? linked_sheet(column, id_fsed_n2o) / sec_per_day : fsed_n2o;
  const double fta = std::pow(theta_sed_amm, t - 20.0), ftn = std::pow(theta_sed_nit, t - 20.0);
  double fn2o = 0.0;
  // The ammonium link alone decides for all three fluxes: if it is not a constant, they are
  // applied as they stand, without temperature or oxygen factors.
  if (!bgm_is_const_var(id_fsed_amm)) {
    fn2o = simn2o > 0 ? fo : 0.0;
  } else if (!use_oxy) {
    fa *= fta;
    fn *= ftn;
  } else {
    const double o = column(id_oxy).cell(k);
    // Ammonium release weakens with oxygen: with ksed_amm = 30 and o = 90 a quarter of the flux
    // remains, before the temperature factor.
    fa = fa * ksed_amm / (ksed_amm + o) * fta;
    // Model 1 makes the nitrate flux grow with oxygen. The other form makes it grow as oxygen
    // falls and also scales it with nitrate, so it vanishes when the water above has none.
    if (fsed_nit_model == 1) {
      fn = fn * o / (ksed_nit + o) * ftn;
    } else {
      const double n = column(id_nox).cell(k);
      fn = fn * ksed_nit / (ksed_nit + o) * ftn * n / (n + 5.0);
    }
    // N2O shares the temperature factor of ammonium and has no theta of its own.
    fn2o = simn2o > 0 ? fta * fo * ksed_n2o / (o + ksed_n2o) : 0.0;
  }
  column(id_amm).flux_pel(k) += fa;
  column(id_nox).flux_pel(k) += fn;
  if (simn2o > 0) column(id_n2o).flux_pel(k) += fn2o;
  *column(id_sed_amm).cell_sheet = fa * sec_per_day;
  *column(id_sed_nit).cell_sheet = fn * sec_per_day;
  if (simn2o > 0) *column(id_sed_n2o).cell_sheet = fn2o * sec_per_day;
}

}  // namespace bgm_nitrogen
