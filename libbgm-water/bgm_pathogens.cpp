// Pathogen model: configuration, group table, and the per-step kinetics.
#include "libbgm-water/bgm_pathogens.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_param_fields.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_pathogens {

using namespace bgm_core;

// Simulates groups of free, attached and dead pathogens beside the suspended solids that carry the
// attached ones. define reads and checks the namelist, stores the switches, then loads the group
// table and registers the variables. The ids kept from that step let the per-step methods find
// their columns, so define has to run before them. calculate moves organisms between the pools,
// calculate_benthic deals with settling onto and erosion from the bed, and mobility and
// light_extinction report sinking speeds and shading. diag_level is shared by all instances of the
// model.
int32_t diag_level = 10;
bool extra_diag = false;

namespace {

// Size of the group table and of the list that picks groups from it. The column check in load_csv
// and the position check at load keep indexes below this.
constexpr int32_t max_groups = 256;
constexpr int32_t max_classes = 100;  // length of the per-class resuspension lists
// Tables and diagnostics count in days, fluxes and velocities in seconds; this converts in both
// directions.
constexpr double sec_per_day = 86400.0;
constexpr double default_oxygen = 10.0;  // [g m-3] when no oxygen variable is linked
constexpr double max_stress = 100.0;     // [N m-2] cap on the bed stress used for resuspension

// Callers carry on without a return after this, so the noreturn promise rests on bgm_stop ending
// the program.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the pathogen model: %s\n", what.c_str());
  bgm_stop("");
}

using P = pathogen_param_t;
using field = bgm_param_fields::field<P>;

// clang-format off
const field fields[] = {
    {"coef_grwth_uMAX", "coef_grwth_umax", &P::coef_grwth_umax},
    {"coef_grwth_Tmin", "coef_grwth_tmin", &P::coef_grwth_tmin},
    {"coef_grwth_Tmax", "coef_grwth_tmax", &P::coef_grwth_tmax},
    {"coef_grwth_T1", "coef_grwth_t1", &P::coef_grwth_t1},
    {"coef_grwth_T2", "coef_grwth_t2", &P::coef_grwth_t2},
    {"coef_grwth_Kdoc", "coef_grwth_kdoc", &P::coef_grwth_kdoc},
    {"coef_grwth_ic", "coef_grwth_ic", &P::coef_grwth_ic},
    {"coef_mort_kd20", "coef_mort_kd20", &P::coef_mort_kd20},
    {"coef_mort_theta", "coef_mort_theta", &P::coef_mort_theta},
    {"coef_mort_c_SM", "coef_mort_c_sm", &P::coef_mort_c_sm},
    {"coef_mort_alpha", "coef_mort_alpha", &P::coef_mort_alpha},
    {"coef_mort_beta", "coef_mort_beta", &P::coef_mort_beta},
    {"coef_mort_c_PHM", "coef_mort_c_phm", &P::coef_mort_c_phm},
    {"coef_mort_K_PHM", "coef_mort_k_phm", &P::coef_mort_k_phm},
    {"coef_mort_delta_M", "coef_mort_delta_m", &P::coef_mort_delta_m},
    {"coef_mort_fdoc", "coef_mort_fdoc", &P::coef_mort_fdoc},
    {"coef_light_kb_vis", "coef_light_kb_vis", &P::coef_light_kb_vis},
    {"coef_light_kb_uva", "coef_light_kb_uva", &P::coef_light_kb_uva},
    {"coef_light_kb_uvb", "coef_light_kb_uvb", &P::coef_light_kb_uvb},
    {"coef_light_cSb_vis", "coef_light_csb_vis", &P::coef_light_csb_vis},
    {"coef_light_cSb_uva", "coef_light_csb_uva", &P::coef_light_csb_uva},
    {"coef_light_cSb_uvb", "coef_light_csb_uvb", &P::coef_light_csb_uvb},
    {"coef_light_kDOb_vis", "coef_light_kdob_vis", &P::coef_light_kdob_vis},
    {"coef_light_kDOb_uva", "coef_light_kdob_uva", &P::coef_light_kdob_uva},
    {"coef_light_kDOb_uvb", "coef_light_kdob_uvb", &P::coef_light_kdob_uvb},
    {"coef_light_cpHb_vis", "coef_light_cphb_vis", &P::coef_light_cphb_vis},
    {"coef_light_cpHb_uva", "coef_light_cphb_uva", &P::coef_light_cphb_uva},
    {"coef_light_cpHb_uvb", "coef_light_cphb_uvb", &P::coef_light_cphb_uvb},
    {"coef_light_KpHb_vis", "coef_light_kphb_vis", &P::coef_light_kphb_vis},
    {"coef_light_KpHb_uva", "coef_light_kphb_uva", &P::coef_light_kphb_uva},
    {"coef_light_KpHb_uvb", "coef_light_kphb_uvb", &P::coef_light_kphb_uvb},
    {"coef_light_delb_vis", "coef_light_delb_vis", &P::coef_light_delb_vis},
    {"coef_light_delb_uva", "coef_light_delb_uva", &P::coef_light_delb_uva},
    {"coef_light_delb_uvb", "coef_light_delb_uvb", &P::coef_light_delb_uvb},
    {"coef_pred_kp20", "coef_pred_kp20", &P::coef_pred_kp20},
    {"coef_pred_theta_P", "coef_pred_theta_p", &P::coef_pred_theta_p},
    {"coef_sett_fa", "coef_sett_fa", &P::coef_sett_fa},
    {"coef_sett_w_path", "coef_sett_w_path", &P::coef_sett_w_path},
    {"coef_resus_epsilonP", "coef_resus_epsilonp", &P::coef_resus_epsilonp},
    {"coef_resus_tauP_0", "coef_resus_taup_0", &P::coef_resus_taup_0},
};
// clang-format on

std::vector<P>& saved_table() {
  // One table serves each load in the process. A CSV read overwrites only the fields it has rows
  // for and the groups it has columns for, so other entries keep what an earlier load put there.
  static std::vector<P> t(max_groups);
  return t;
}

// The namelist form: group "pathogen_data", member "pd", the 256 records.
void load_nml(const std::string& dbase, std::vector<P>& t) {
  // A negative unit means none was free; the test below then fails before any open is tried.
  const int32_t unit = bgm_util::find_free_lun();
  if (unit < 0 || !bgm_nml::open_old(unit, dbase)) fail("cannot open the parameter table " + dbase);
  bgm_nml::read_group_or_stop(unit, "pathogen_data", {{"pd", std::span<P>(t), table_layout()}});
  bgm_nml::close(unit);
}

// Class j is "ss" and the character j places after "0": ss1 .. ss9, then "ss:", "ss;", ..., as
// the tracer and non-cohesive classes are named.
std::string class_name(int32_t j) { return std::string("ss") + static_cast<char>('0' + j); }

// An id of zero or below stands for a variable that is not linked: reads give 0 here, and add and
// put skip the write. This lets the kinetics run without testing each id.
double val(column_list& c, int32_t id, int32_t k) { return id > 0 ? c(id).cell(k) : 0.0; }
// Accumulates, because several processes contribute to the same flux within a step; assigning
// would drop the earlier ones.
void add(column_list& c, int32_t id, int32_t k, double f) {
  if (id > 0) c(id).flux_pel(k) += f;
}
// Overwrites the cell, which suits diagnostics that hold the value of the current step.
void put(column_list& c, int32_t id, int32_t k, double v) {
  if (id > 0) c(id).cell(k) = v;
}

// Linear excess-stress erosion: rate * (tau - tau_c) / tau_ref above the critical stress.  The
// critical stress doubles as the reference, so `rate` is the erosion at twice the critical
// stress; a non-positive critical stress takes 1 N m-2 as reference.
double erosion(double tau, double tau_c, double rate) {
  // Equality counts as no erosion, so the result starts from zero at the threshold and is not
  // negative for a positive rate.
  if (tau <= tau_c) return 0.0;
  const double ref = tau_c > 0.0 ? tau_c : 1.0;
  // With tau 0.3, tau_c 0.1 and rate 0.002 the excess is 0.2, twice the reference, and the erosion
  // is 0.004.
  return (tau - tau_c) * rate / ref;
}

}  // namespace

// Built once, on first use, and then shared. The name comes first and the rest follow the order of
// the fields array, so reordering that array changes the layout of the namelist records.
const bgm_nml::record_layout& table_layout() {
  static const bgm_nml::record_layout layout =
      bgm_param_fields::named_layout<P>("p_name", &P::p_name, fields);
  return layout;
}

// Reads the table sideways: each row is a parameter and each column after the first is a group.
// Only a failed open returns -1; too many groups stops the run instead.
int32_t load_csv(const std::string& dbase, std::vector<P>& pd) {
  using namespace bgm_csv_reader;
  std::vector<std::string> header;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(dbase, header, ncols);
  if (h < 1) return -1;
  // ncols includes the column of row labels, so 257 columns are 256 groups and still fit.
  if (ncols - 1 > max_groups) {
    bgm_csv_close(h);
    fail("the parameter table " + dbase + " has " + std::to_string(ncols - 1) + " groups, at most " +
         std::to_string(max_groups) + " are allowed");
  }
  // At least one element is kept even when the header gives no columns.
  std::vector<bgm_symbol> values(static_cast<size_t>(std::max(ncols, 1)));
  // A table with only the label column holds no group, so no row is read from it.
  while (ncols >= 2 && bgm_csv_read_row(h, values)) {
    std::string label;
    copy_name(values[0], label);
    // Looked up once per row, with case respected. An unknown row name gives null, and that row
    // then sets nothing but the group names.
    const field* hit = bgm_param_fields::csv_field<P>(fields, gen_string::trim_right(label));
    for (int32_t c = 2; c <= ncols; ++c) {
      // c counts columns from 1, so column 2 is header[1] and fills pd[0]. The caller's vector
      // must hold at least ncols - 1 records.
      P& p = pd[static_cast<size_t>(c - 2)];
      // Repeated for each row with the same result; a table with a header but no rows leaves the
      // names untouched.
      p.p_name = gen_string::trim_right(header[static_cast<size_t>(c - 1)]);
      if (hit) bgm_param_fields::set_from_csv(*hit, p, values[static_cast<size_t>(c - 1)]);
    }
  }
  bgm_csv_close(h);
  return 0;
}

// Reads the whole table, then copies the entries picked by `list` into the model and registers
// their variables. It depends on num_ss, sim_sedorgs and diag_level, so define sets those first.
// `list` needs at least `count` entries.
void bgm_pathogens_data_t::bgm_pathogens_load_params(const std::string& dbase_in, int32_t count,
                                                     const std::vector<int32_t>& list) {
  const std::string dbase = gen_string::trim_right(dbase_in);
  std::vector<P>& table = saved_table();
  switch (bgm_util::param_file_type(dbase)) {
    case 1:
      if (load_csv(dbase, table) != 0) fail("cannot open the parameter table " + dbase);
      break;
    case 2: load_nml(dbase, table); break;
    default: fail("the parameter table " + dbase + " is neither a .csv nor a .nml file");
  }
  const size_t n = static_cast<size_t>(count);
  num_pathogens = count;
  pathogens.assign(n, {});
  id_pf.assign(n, 0);
  id_pd.assign(n, 0);
  id_pa.assign(n, 0);
  id_total.assign(n, 0);
  // These lists are filled only under their switches. Clearing them first keeps ids from an
  // earlier load from surviving when a switch is now off.
  id_ps.clear();
  id_growth.clear();
  id_sunlight.clear();
  id_mortality.clear();
  if (sim_sedorgs) id_ps.assign(n, 0);
  // calculate tests the same threshold before it indexes these lists, so diag_level must not be
  // raised to 10 or more after the load.
  const bool rate_diags = diag_level >= 10;
  if (rate_diags) {
    id_growth.assign(n, 0);
    id_sunlight.assign(n, 0);
    id_mortality.assign(n, 0);
  }
  for (size_t i = 0; i < n; ++i) {
    const int32_t pos = list[i];
    // Positions count from 1. Entries the namelist did not give are still 0 and are caught here,
    // for example when num_pathogens is 3 but only two positions are listed.
    if (pos < 1 || pos > max_groups) {
      fail("the_pathogens(" + std::to_string(i + 1) + ") = " + std::to_string(pos) + " names no table entry (1 to " +
           std::to_string(max_groups) + ")");
    }
    P& g = pathogens[i];
    // A copy, so the unit changes below leave the table in days. Two groups that pick the same
    // entry would otherwise have its rates divided twice.
    g = table[static_cast<size_t>(pos - 1)];
    // calculate raises 0 to this power: 0 gives 1, a positive beta gives 0, and a negative one
    // would give infinity.
    if (g.coef_mort_beta < 0.0) {
      fail("group " + g.p_name + " has coef_mort_beta < 0; the salinity term needs a beta of 0 (on) or above (off)");
    }
    // Attached organisms use ss_set[0] and tau_0[0] in the bed and mobility code. Without a solids
    // class those vectors are empty, so this check is what keeps the indexing valid.
    if (g.coef_sett_fa > 0.0 && num_ss < 1) {
      fail("group " + g.p_name + " has an attached population (coef_sett_fa > 0) but num_ss is 0; "
           "attached pathogens settle with the first suspended-solids class");
    }
    // A table value of -0.864 m per day becomes -1e-5 m per second.
    g.coef_sett_w_path /= sec_per_day;
    g.coef_mort_kd20 /= sec_per_day;
    const std::string nm = gen_string::trim_right(g.p_name);
    const double w = g.coef_sett_w_path;
    id_pf[i] = bgm_define_variable(nm + "_f", "orgs/m**3", "pathogen alive", {1e-5, 1e-5, nan_value(), w});
    // With no attached share id_pa stays 0, which val and add treat as absent; mobility tests the
    // share itself before using the id.
    if (g.coef_sett_fa > 0.0) {
      id_pa[i] = bgm_define_variable(nm + "_a", "orgs/m**3", "pathogen attached", {1e-5, 1e-5, nan_value(), w});
    }
    id_pd[i] = bgm_define_variable(nm + "_d", "orgs/m**3", "pathogen dead", {0.0, 0.0, nan_value(), w});
    if (sim_sedorgs) {
      id_ps[i] = bgm_define_sheet_variable(nm + "_s", "orgs/m2", "pathogens in sediment");
      std::printf("WARNING: sim_sedorgs is not complete, and sediment population is not growing or resuspending\n");
    }
    id_total[i] = bgm_define_diag_variable(nm + "_t", "orgs/m3", "total");
    if (rate_diags) {
      id_growth[i] = bgm_define_diag_variable(nm + "_g", "orgs/m3/day", "growth");
      id_sunlight[i] = bgm_define_diag_variable(nm + "_l", "orgs/m3/day", "sunlight");
      id_mortality[i] = bgm_define_diag_variable(nm + "_m", "orgs/m3/day", "mortality");
    }
  }
}

// Reads into local variables first, checks them, and copies them to the members before the load.
// The solids classes and the links to outside variables follow.
void bgm_pathogens_data_t::define(int32_t namlst) {
  // The -1 defaults mark num_pathogens and resuspension as not given, and the checks below reject
  // them. num_ss may be left out and then means no solids.
  int32_t num = -1, resus = -1, nss = 0;
  std::vector<int32_t> the_pathogens(max_groups, 0);
  std::string dbase = "bgm_pathogen_pars.nml", oxy_variable, path_particle_link;
  bool sedorgs = false;
  std::vector<double> set(max_groups, 0.0), tau(max_groups, 1.0), ke(max_groups, 0.0);
  std::vector<double> eps(max_classes, 0.0), tau0(max_classes, 0.0);
  double tmin = 0.0, kt = 0.0, att = 1.6534391534391535e-06;
  // The globals are reset because the namelist read leaves its default in place for a key that is
  // absent; a value from an earlier define would otherwise carry over.
  diag_level = 10;
  extra_diag = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_pathogens",
                              {{"num_pathogens", num},
                               {"the_pathogens", std::span<int32_t>(the_pathogens)},
                               {"dbase", dbase},
                               {"oxy_variable", oxy_variable},
                               {"resuspension", resus},
                               {"sim_sedorgs", sedorgs},
                               {"num_ss", nss},
                               {"ss_set", std::span<double>(set)},
                               {"ss_tau", std::span<double>(tau)},
                               {"ss_ke", std::span<double>(ke)},
                               {"epsilon", std::span<double>(eps)},
                               {"tau_0", std::span<double>(tau0)},
                               {"tau_0_min", tmin},
                               {"ktau_0", kt},
                               {"att_ts", att},
                               {"extra_diag", extra_diag},
                               {"diag_level", diag_level},
                               {"path_particle_link", path_particle_link}});
  if (num < 1 || num > max_groups) {
    fail("num_pathogens must be given, from 1 to " + std::to_string(max_groups) + " (read " + std::to_string(num) +
         ")");
  }
  if (resus < 0) fail("resuspension must be given, 0 or above (read " + std::to_string(resus) + ")");
  // epsilon and tau_0 have 100 entries, so a larger num_ss would copy past their ends below.
  if (nss < 0 || nss > max_classes) {
    fail("num_ss must lie from 0 to " + std::to_string(max_classes) + " (read " + std::to_string(nss) + ")");
  }
  // Has to come before the load, which decides from diag_level whether the rate diagnostics are
  // registered.
  if (extra_diag) diag_level = 10;
  tau_0_min = tmin;
  ktau_0 = kt;
  att_ts = att;
  // num_ss and sim_sedorgs are read inside the load: the first for the attachment check, the
  // second for the sediment variables.
  num_ss = nss;
  sim_sedorgs = sedorgs;
  bgm_pathogens_load_params(dbase, num, the_pathogens);

  const size_t nc = static_cast<size_t>(num_ss);
  ss_set.assign(nc, 0.0);
  // Only the first num_ss entries are kept, so the sizes of these vectors match the number of
  // classes and can serve as loop limits.
  ss_ke.assign(ke.begin(), ke.begin() + static_cast<long>(nc));
  ss_tau.assign(tau.begin(), tau.begin() + static_cast<long>(nc));
  epsilon.assign(eps.begin(), eps.begin() + static_cast<long>(nc));
  tau_0.assign(tau0.begin(), tau0.begin() + static_cast<long>(nc));
  id_ss.assign(nc, 0);
  for (size_t j = 0; j < nc; ++j) {
    // Converted from per day to per second, as the group velocities were at load.
    ss_set[j] = set[j] / sec_per_day;
    id_ss[j] = bgm_define_variable(class_name(static_cast<int32_t>(j + 1)), "g/m**3", "path ss", {0.0, 0.0});
  }
  if (resus == 2) id_epsilon = bgm_define_sheet_diag_variable("epsilon", "g/m**2/s", "Resuspension rate");

  // -1 marks no link. When oxy_variable is blank, calculate falls back on default_oxygen.
  id_oxy = id_ph = id_doc = id_tss = -1;
  if (!gen_string::is_blank(oxy_variable)) id_oxy = bgm_locate_variable(gen_string::trim_right(oxy_variable));
  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_par = bgm_locate_global("par");
  id_nir = bgm_locate_global("nir");
  id_uva = bgm_locate_global("uva");
  id_uvb = bgm_locate_global("uvb");
  id_i_0 = bgm_locate_sheet_global("par_sf");
  // The bed stress is looked up only when resuspension is on; calculate_benthic returns before
  // reading it otherwise.
  if (resus > 0) id_taub = bgm_locate_sheet_global("taub");
  resuspension = resus;
}

// Works out a dark and a light loss rate per second for each group, applies them to the free and
// attached pools, and passes the losses to the dead pool. The fluxes of one group sum to zero, so
// a new loss term needs its counterpart in the dead pool.
void bgm_pathogens_data_t::calculate(column_list& column, int32_t k) {
  const double temp = val(column, id_tem, k);
  const double sal = std::max(0.0, val(column, id_sal, k));  // a power of a negative salinity has no meaning
  const double oxy = id_oxy > 0 ? val(column, id_oxy, k) : default_oxygen;
  const double i_vis = val(column, id_par, k), i_uva = val(column, id_uva, k), i_uvb = val(column, id_uvb, k);
  // Oxygen-mediated share of one band's inactivation; no oxygen and no half-saturation: none.
  auto band = [&](double kb, double cs, double kdo, double light) {
    // Oxygen 10 with a half-saturation of 10 halves the effect of the light. With both at 0 the
    // ratio would be 0/0, hence the test.
    const double den = kdo + oxy;
    return den > 0.0 ? (cs * sal + kb) * light * oxy / den : 0.0;
  };
  for (size_t i = 0; i < pathogens.size(); ++i) {
    const P& g = pathogens[i];
    const double fa = g.coef_sett_fa;
    const double f = val(column, id_pf[i], k);
    const double pa = fa > 0.0 ? val(column, id_pa[i], k) : 0.0;
    // The power of 0.0 is a switch: beta 0 gives 1 and keeps the salinity term, a positive beta
    // gives 0 and removes it. The temperature factor is 1 at 20 degC; with theta 1.1 at 30 degC it
    // is about 2.59.
    const double kd = std::pow(g.coef_mort_theta, temp - 20.0) *
                      (g.coef_mort_kd20 + g.coef_mort_c_sm * std::pow(sal, g.coef_mort_alpha) *
                                              std::pow(0.0, g.coef_mort_beta));
    const double light = 1e-6 * (band(g.coef_light_kb_vis, g.coef_light_csb_vis, g.coef_light_kdob_vis, i_vis) +
                                 band(g.coef_light_kb_uva, g.coef_light_csb_uva, g.coef_light_kdob_uva, i_uva) +
                                 band(g.coef_light_kb_uvb, g.coef_light_csb_uvb, g.coef_light_kdob_uvb, i_uvb));
    // Attachment relaxes the attached share toward fa at the rate att_ts; the gate lets it run
    // only while the share is below fa, so the transfer is always from free to attached.
    double att = 0.0;
    const double tot = f + pa;
    // With fa 0.9, 100 free and none attached, 90 organisms are still to attach, and att is 90
    // times att_ts per second. The floor of 0.01 on the total also prevents a division by zero.
    if (fa > 0.0 && tot > 0.01 && pa / tot < fa) att = (fa * tot - pa) * att_ts;
    add(column, id_pf[i], k, -(kd + light) * f - att);
    add(column, id_pd[i], k, (kd + light) * f);
    if (fa > 0.0) {
      // Attached organisms feel half the light rate but the full dark mortality. The attachment
      // term returns with the opposite sign to the one in the free pool.
      add(column, id_pa[i], k, -(kd + 0.5 * light) * pa + att);
      add(column, id_pd[i], k, (0.5 * light + kd) * pa);
    }
    // Counts living organisms only; the dead pool is left out.
    put(column, id_total[i], k, pa + f);
    if (diag_level >= 10) {
      put(column, id_growth[i], k, 0.0);
      // Uses the same half weight for attached organisms as the fluxes, turned back to a rate per
      // day.
      put(column, id_sunlight[i], k, (0.5 * pa + f) * light * sec_per_day);
      put(column, id_mortality[i], k, tot * kd * sec_per_day);
    }
  }
}

void bgm_pathogens_data_t::calculate_benthic(column_list& column, int32_t k) {
  if (sim_sedorgs) {
    // What settles out of the bottom layer lands in the sediment (velocities negative downward).
    for (size_t i = 0; i < pathogens.size(); ++i) {
      const P& g = pathogens[i];
      // A velocity of -1e-5 m per second and 1000 organisms per m3 give a gain of 0.01 per m2 and
      // second.
      double gain = -g.coef_sett_w_path * val(column, id_pf[i], k);
      // Attached organisms arrive at the speed of the first solids class, matching mobility.
      if (g.coef_sett_fa > 0.0) gain -= val(column, id_pa[i], k) * ss_set[0];
      if (id_ps[i] > 0) *column(id_ps[i]).flux_ben += gain;
    }
  }
  if (resuspension <= 0) return;
  // The cap limits what a very large stress can erode in one step; an unlinked stress counts as 0.
  const double tau = std::min(id_taub > 0 ? *column(id_taub).cell_sheet : 0.0, max_stress);
  double eroded = 0.0;
  for (size_t j = 0; j < ss_set.size(); ++j) {
    const double e = erosion(tau, tau_0[j], epsilon[j]);
    add(column, id_ss[j], k, e);
    eroded += e;
  }
  if (id_epsilon > 0) *column(id_epsilon).cell_sheet = eroded;
  if (sim_sedorgs) return;  // a sediment population does not resuspend
  for (size_t i = 0; i < pathogens.size(); ++i) {
    const P& g = pathogens[i];
    const double e = erosion(tau, g.coef_resus_taup_0, g.coef_resus_epsilonp);
    const double fa = g.coef_sett_fa;
    // Attached organisms are lifted only when the first solids class erodes too; below its
    // threshold the whole amount enters as free. Testing fa first matters, since tau_0 may be
    // empty when no group attaches. With fa 0.8 and e 10, 2 go to free and 8 to attached.
    if (fa > 0.0 && tau > tau_0[0]) {
      add(column, id_pf[i], k, (1.0 - fa) * e);
      add(column, id_pa[i], k, fa * e);
    } else {
      add(column, id_pf[i], k, e);
    }
  }
}

// Gives velocities in m per second, already converted at load and in define. Attached organisms
// share the speed of the first solids class, not that of their own group.
void bgm_pathogens_data_t::mobility(column_list& /*column*/, int32_t /*layer_idx*/, col_view mob) {
  for (size_t i = 0; i < pathogens.size(); ++i) mob(id_pf[i]) = pathogens[i].coef_sett_w_path;
  for (size_t j = 0; j < ss_set.size(); ++j) mob(id_ss[j]) = ss_set[j];
  for (size_t i = 0; i < pathogens.size(); ++i)
    if (pathogens[i].coef_sett_fa > 0.0) mob(id_pa[i]) = ss_set[0];
}

// Adds to the caller's sum and does not reset it. A class with ss_ke 0.02 at 10 g per m3
// contributes 0.2 per m.
void bgm_pathogens_data_t::light_extinction(column_list& column, int32_t k, double& extinction) {
  for (size_t j = 0; j < ss_ke.size(); ++j) extinction += ss_ke[j] * val(column, id_ss[j], k);
}

}  // namespace bgm_pathogens
