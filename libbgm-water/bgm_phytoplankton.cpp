// Phytoplankton model: configuration, group table and registration.
#include "libbgm-water/bgm_phytoplankton.hpp"

#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_param_fields.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_phytoplankton {

using namespace bgm_core;

// Sets up the phytoplankton groups and computes no growth or loss itself. define reads the
// namelist, checks the counts and calls the loader, which fills a table of 256 records from a CSV
// or namelist file, turns the chosen records into working records with rates per second, and
// registers the variables of those groups. define then derives the temperature curves, links the
// nutrient and waste targets and looks up the environment fields. Order matters: the loader relies
// on the diagnostic level and density limits being set before it is called. The settings declared
// here are shared by all instances, and a later define overwrites them.
int32_t diag_level = 10;
bool extra_diag = false;
double dtlim = 3240.0;

namespace {

// Sizes the table and the per-group namelist lists, and bounds num_phytos, the table positions and
// the CSV columns. These have to stay in step, because the range checks protect the indexing.
constexpr int32_t max_groups = 256;
constexpr int32_t max_zones = 1000;
constexpr double sec_per_day = 86400.0;

// Callers count on this not returning: the code after a failed check indexes arrays without
// testing again. bgm_stop must therefore end the run or throw, as returning from a noreturn
// function is undefined behaviour.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the phytoplankton model: %s\n", what.c_str());
  bgm_stop("");
}

using field = bgm_param_fields::field<phyto_param_t>;

// clang-format off
const field fields[] = {
    {nullptr, "p_initial", &phyto_param_t::p_initial},
    {"p0", "p0", &phyto_param_t::p0},
    {"w_p", "w_p", &phyto_param_t::w_p},
    {"Xcc", "xcc", &phyto_param_t::xcc},
    {"R_growth", "r_growth", &phyto_param_t::r_growth},
    {"fT_Method", "ft_method", nullptr, &phyto_param_t::ft_method},
    {"theta_growth", "theta_growth", &phyto_param_t::theta_growth},
    {"T_std", "t_std", &phyto_param_t::t_std},
    {"T_opt", "t_opt", &phyto_param_t::t_opt},
    {"T_max", "t_max", &phyto_param_t::t_max},
    {"lightModel", "lightmodel", nullptr, &phyto_param_t::lightmodel},
    {"I_K", "i_k", &phyto_param_t::i_k},
    {"I_S", "i_s", &phyto_param_t::i_s},
    {"KePHY", "kephy", &phyto_param_t::kephy},
    {"f_pr", "f_pr", &phyto_param_t::f_pr},
    {"R_resp", "r_resp", &phyto_param_t::r_resp},
    {"theta_resp", "theta_resp", &phyto_param_t::theta_resp},
    {"k_fres", "k_fres", &phyto_param_t::k_fres},
    {"k_fdom", "k_fdom", &phyto_param_t::k_fdom},
    {"salTol", "saltol", nullptr, &phyto_param_t::saltol},
    {"S_bep", "s_bep", &phyto_param_t::s_bep},
    {"S_maxsp", "s_maxsp", &phyto_param_t::s_maxsp},
    {"S_opt", "s_opt", &phyto_param_t::s_opt},
    {"simDINUptake", "simdinuptake", nullptr, &phyto_param_t::simdinuptake},
    {"simDONUptake", "simdonuptake", nullptr, &phyto_param_t::simdonuptake},
    {"simNFixation", "simnfixation", nullptr, &phyto_param_t::simnfixation},
    {"simINDynamics", "simindynamics", nullptr, &phyto_param_t::simindynamics},
    {"N_o", "n_o", &phyto_param_t::n_o},
    {"K_N", "k_n", &phyto_param_t::k_n},
    {"X_ncon", "x_ncon", &phyto_param_t::x_ncon},
    {"X_nmin", "x_nmin", &phyto_param_t::x_nmin},
    {"X_nmax", "x_nmax", &phyto_param_t::x_nmax},
    {"R_nuptake", "r_nuptake", &phyto_param_t::r_nuptake},
    {"k_nfix", "k_nfix", &phyto_param_t::k_nfix},
    {"R_nfix", "r_nfix", &phyto_param_t::r_nfix},
    {"simDIPUptake", "simdipuptake", nullptr, &phyto_param_t::simdipuptake},
    {"simIPDynamics", "simipdynamics", nullptr, &phyto_param_t::simipdynamics},
    {"P_0", "p_0", &phyto_param_t::p_0},
    {"K_P", "k_p", &phyto_param_t::k_p},
    {"X_pcon", "x_pcon", &phyto_param_t::x_pcon},
    {"X_pmin", "x_pmin", &phyto_param_t::x_pmin},
    {"X_pmax", "x_pmax", &phyto_param_t::x_pmax},
    {"R_puptake", "r_puptake", &phyto_param_t::r_puptake},
    {"simSiUptake", "simsiuptake", nullptr, &phyto_param_t::simsiuptake},
    {"Si_0", "si_0", &phyto_param_t::si_0},
    {"K_Si", "k_si", &phyto_param_t::k_si},
    {"X_sicon", "x_sicon", &phyto_param_t::x_sicon},
    {"c1", "c1", &phyto_param_t::c1},
    {"c3", "c3", &phyto_param_t::c3},
    {"f1", "f1", &phyto_param_t::f1},
    {"f2", "f2", &phyto_param_t::f2},
    {"d_phy", "d_phy", &phyto_param_t::d_phy},
};
// clang-format on

// The table persists between loads: records a later file does not give keep their contents.
std::vector<phyto_param_t>& saved_table() {
  // Created on the first call and returned by reference, so the loaders write straight into the
  // kept records. Its size stays at 256, which makes positions 1 to 256 valid after subtracting 1.
  static std::vector<phyto_param_t> pd(max_groups);
  return pd;
}

// The namelist form: group "phyto_data", member "pd", the 256 records.
void load_nml(const std::string& dbase, std::vector<phyto_param_t>& pd) {
  const int32_t unit = bgm_util::find_free_lun();
  if (unit < 0 || !bgm_nml::open_old(unit, dbase)) fail("cannot open the parameter table " + dbase);
  // The span covers the saved table itself, so values are read in place and there is no copy back.
  bgm_nml::read_group_or_stop(unit, "phyto_data", {{"pd", std::span<phyto_param_t>(pd), table_layout()}});
  bgm_nml::close(unit);
}

}  // namespace

// Describes a table record to the namelist reader, built from the same field list that load_csv
// searches. A parameter added to that list therefore reaches both file forms, but it still needs a
// line in working_record to reach the model. The layout is built once, on the first call, and
// lives until the program ends.
const bgm_nml::record_layout& table_layout() {
  static const bgm_nml::record_layout layout =
      bgm_param_fields::named_layout<phyto_param_t>("p_name", &phyto_param_t::p_name, fields);
  return layout;
}

bgm_bio_utils::phyto_data_t working_record(const phyto_param_t& t) {
  bgm_bio_utils::phyto_data_t g;
  // The name becomes the prefix of variable names such as name_IN, so trailing blanks would end up
  // inside them.
  g.p_name = gen_string::trim_right(t.p_name);
  g.p0 = t.p0;
  g.xcc = t.xcc;
  g.ft_method = t.ft_method;
  g.r_growth = t.r_growth / sec_per_day;
  g.theta_growth = t.theta_growth;
  g.t_std = t.t_std;
  g.t_opt = t.t_opt;
  g.t_max = t.t_max;
  g.lightmodel = t.lightmodel;
  g.i_k = t.i_k;
  g.i_s = t.i_s;
  g.kephy = t.kephy;
  g.f_pr = t.f_pr;
  g.r_resp = t.r_resp / sec_per_day;
  g.k_fdom = t.k_fdom;
  g.k_fres = t.k_fres;
  g.theta_resp = t.theta_resp;
  g.saltol = t.saltol;
  g.s_bep = t.s_bep;
  g.s_maxsp = t.s_maxsp;
  g.s_opt = t.s_opt;
  g.simdinuptake = t.simdinuptake;
  g.simdonuptake = t.simdonuptake;
  g.simnfixation = t.simnfixation;
  g.simindynamics = t.simindynamics;
  g.n_o = t.n_o;
  g.k_n = t.k_n;
  g.x_nmin = t.x_nmin;
  g.x_nmax = t.x_nmax;
  g.x_ncon = t.x_ncon;
  g.r_nuptake = t.r_nuptake / sec_per_day;
  g.k_nfix = t.k_nfix;
  g.r_nfix = t.r_nfix / sec_per_day;
  g.simdipuptake = t.simdipuptake;
  g.simipdynamics = t.simipdynamics;
  g.p_0 = t.p_0;
  g.k_p = t.k_p;
  g.x_pmin = t.x_pmin;
  g.x_pmax = t.x_pmax;
  g.x_pcon = t.x_pcon;
  g.r_puptake = t.r_puptake / sec_per_day;
  g.simsiuptake = t.simsiuptake;
  g.si_0 = t.si_0;
  g.k_si = t.k_si;
  g.x_sicon = t.x_sicon;
  g.w_p = t.w_p / sec_per_day;
  g.d_phy = t.d_phy;
  g.f1 = t.f1;
  g.f2 = t.f2;
  g.c1 = t.c1;
  g.c3 = t.c3;
  return g;
}

namespace {

}  // namespace

// Reads a table that has one parameter per row and one group per column, with the parameter label
// in column 1. Returns 1 if the header cannot be read and 0 on success; too many groups ends the
// run.
int32_t load_csv(const std::string& dbase, std::vector<phyto_param_t>& pd) {
  using namespace bgm_csv_reader;
  std::vector<std::string> header;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(dbase, header, ncols);
  if (h <= 0) return 1;
  // The label column does not count as a group, so 257 columns still fit. The check comes before
  // any row is read because the column number is used as an index into pd.
  if (ncols - 1 > max_groups) {
    bgm_csv_close(h);
    fail("the parameter table " + dbase + " has " + std::to_string(ncols - 1) + " groups, at most " +
         std::to_string(max_groups) + " are allowed");
  }
  // Resets these five parameters in the whole table, including records this file has no column
  // for. It has to come before the rows, so that values given in the file replace the defaults.
  for (phyto_param_t& p : pd) {
    p.c1 = 0.0020666666666666667;
    p.c3 = 0.00038333333333333334;
    p.f1 = 0.675;
    p.f2 = 0.75;
    p.d_phy = 1e-5;
  }
  std::vector<bgm_symbol> values(static_cast<size_t>(ncols));
  while (bgm_csv_read_row(h, values)) {
    std::string label;
    copy_name(values[0], label);
    label = gen_string::trim_right(label);
    // Null for a label that is not in the field list; such a row supplies no values and is not an
    // error.
    const field* hit = bgm_param_fields::csv_field<phyto_param_t>(fields, label);
    for (int32_t c = 2; c <= ncols; ++c) {
      // Columns count from 1 and the first holds the label: column 2 goes to pd[0], with its name
      // in header[1] and its value in values[1].
      phyto_param_t& p = pd[static_cast<size_t>(c - 2)];
      // The name is set before the label is checked, so even a row with an unknown label names the
      // groups. A file with a header but no rows leaves the names as they were.
      p.p_name = gen_string::trim_right(header[static_cast<size_t>(c - 1)]);
      if (!hit) continue;
      bgm_param_fields::set_from_csv(*hit, p, values[static_cast<size_t>(c - 1)]);
    }
  }
  bgm_csv_close(h);
  return 0;
}

// Loads the table, then builds and registers the selected groups. The lists run parallel by group
// order, not by table position: with the_phytos = 3, 1 the first group uses pd[2] together with
// settling[0] and resus[0]. Each list must hold at least count entries.
void bgm_phytoplankton_data_t::bgm_phytoplankton_load_params(const std::string& dbase_in, int32_t count,
                                                             const std::vector<int32_t>& list,
                                                             const std::vector<int32_t>& settling,
                                                             const std::vector<double>& resus) {
  const std::string dbase = gen_string::trim_right(dbase_in);
  std::vector<phyto_param_t>& pd = saved_table();
  // The file type decides the reader: 1 is the CSV form and 2 the namelist form. Anything else
  // ends the run before the groups are touched.
  switch (bgm_util::param_file_type(dbase)) {
    case 1:
      if (load_csv(dbase, pd) != 0) fail("cannot open the parameter table " + dbase);
      break;
    case 2: load_nml(dbase, pd); break;
    default: fail("the parameter table " + dbase + " is neither a .csv nor a .nml file");
  }
  const size_t n = static_cast<size_t>(count);
  num_phytos = count;
  phytos.assign(n, {});
  // Assigning zeros also clears ids from an earlier load. A 0 remains where a group has no such
  // variable, for example id_rho without settling mode 3.
  for (auto* l : {&id_p, &id_in, &id_ip, &id_rho, &id_ntop}) l->assign(n, 0);
  // Below level 10 these lists are not sized, so code that indexes them has to check the level
  // first.
  if (diag_level >= 10) {
    for (auto* l : {&id_ft, &id_fi, &id_fnit, &id_fpho, &id_fsil, &id_fsal, &id_vvel, &id_phygppc, &id_phyrspc,
                    &id_phyexcc, &id_phymorc, &id_physedc, &id_phygppn, &id_phyrspn, &id_phyexcn, &id_phymorn,
                    &id_physedn, &id_phygppp, &id_phyrspp, &id_phyexcp, &id_phymorp, &id_physedp})
      l->assign(n, 0);
  }
  // The order of these texts, of the suffixes and of the columns of the id table below must agree,
  // since one index k runs through them.
  const char* flux_long[5] = {"group primary production", "group respiration", "group excretion/exudation",
                              "group mortality", "group sedimentation"};
  const char* flux_suffix[5] = {"_gpp", "_rsp", "_exc", "_mor", "_set"};
  for (size_t i = 0; i < n; ++i) {
    const int32_t pos = list[i];
    // Positions count from 1. Entries missing from the_phytos keep their 0, so a num_phytos larger
    // than the list ends up here and not in front of the table.
    if (pos < 1 || pos > max_groups) {
      fail("the_phytos(" + std::to_string(i + 1) + ") = " + std::to_string(pos) + " names no table entry (1 to " +
           std::to_string(max_groups) + ")");
    }
    const phyto_param_t& t = pd[static_cast<size_t>(pos - 1)];
    // A blank name marks a record that has not been filled.
    if (gen_string::is_blank(t.p_name)) {
      fail("the_phytos(" + std::to_string(i + 1) + ") = " + std::to_string(pos) + " names an empty entry of " +
           dbase);
    }
    bgm_bio_utils::phyto_data_t& g = phytos[i];
    g = working_record(t);
    // Must follow the assignment above, which replaces the whole record and would wipe both
    // settings.
    g.settling = settling[i];
    g.resuspension = resus[i];
    const std::string& nm = g.p_name;
    // Starts at p_initial with p0 as the lower and 10000 as the upper limit. The velocity comes
    // from g because it is already per second there.
    id_p[i] = bgm_define_variable(nm, "mmol C/m3", "phytoplankton " + nm, {t.p_initial, t.p0, 10000.0, g.w_p});
    if (g.settling == 3) {
      // Settling mode 3 carries a density of its own. It starts midway between the limits, at 1050
      // with the defaults of 900 and 1200.
      id_rho[i] = bgm_define_variable(nm + "_rho", "kg/m3", "phytoplankton " + nm + "_rho",
                                      {(min_rho + max_rho) * 0.5, min_rho, max_rho, g.w_p});
    }
    if (g.simindynamics != 0) {
      // The nitrogen minimum follows the biomass minimum p0: mode 1 uses the fixed ratio x_ncon,
      // other nonzero modes the smallest quota x_nmin. With p0 0.03 and x_nmin 0.06 it is 0.0018.
      // The initial value uses x_ncon in both cases.
      const double mn = g.simindynamics == 1 ? t.p0 * t.x_ncon : t.p0 * t.x_nmin;
      id_in[i] = bgm_define_variable(nm + "_IN", "mmol N/m3", "phytoplankton " + nm + "_IN",
                                     {t.p_initial * t.x_ncon, mn, nan_value(), g.w_p});
    } else if (g.settling == 4) {
      g.settling = 1;  // quota-driven movement needs the internal nitrogen
    }
    // Same scheme as for nitrogen, with x_pcon and x_pmin, but a group without internal phosphorus
    // keeps its settling mode.
    if (g.simipdynamics != 0) {
      const double mn = g.simipdynamics == 1 ? t.p0 * t.x_pcon : t.p0 * t.x_pmin;
      id_ip[i] = bgm_define_variable(nm + "_IP", "mmol P/m3", "phytoplankton " + nm + "_IP",
                                     {t.p_initial * t.x_pcon, mn, nan_value(), g.w_p});
    }
    id_ntop[i] = bgm_define_diag_variable(nm + "_NtoP", "mol N/ mol P", "internal n:p ratio");
    if (diag_level >= 10) {
      id_fi[i] = bgm_define_diag_variable(nm + "_fI", "-", "fI (0-1)");
      id_fnit[i] = bgm_define_diag_variable(nm + "_fNit", "-", "fNit (0-1)");
      id_fpho[i] = bgm_define_diag_variable(nm + "_fPho", "-", "fPho (0-1)");
      id_fsil[i] = bgm_define_diag_variable(nm + "_fSil", "-", "fSil (0-1)");
      id_ft[i] = bgm_define_diag_variable(nm + "_fT", "-", "fT (>0)");
      id_fsal[i] = bgm_define_diag_variable(nm + "_fSal", "-", "fSal (0-1+)");
      // Rows are the elements C, N and P, columns the five processes. For e = 1 and k = 2 the
      // variable name ends in "_exc_n" and its id goes to id_phyexcn.
      std::vector<int32_t>* ids[3][5] = {{&id_phygppc, &id_phyrspc, &id_phyexcc, &id_phymorc, &id_physedc},
                                         {&id_phygppn, &id_phyrspn, &id_phyexcn, &id_phymorn, &id_physedn},
                                         {&id_phygppp, &id_phyrspp, &id_phyexcp, &id_phymorp, &id_physedp}};
      const char* el[3] = {"_c", "_n", "_p"};
      const char* units[3] = {"mmol C/m3/d", "mmol N/m3/d", "mmol P/m3/d"};
      for (int e = 0; e < 3; ++e) {
        for (int k = 0; k < 5; ++k) {
          (*ids[e][k])[i] = bgm_define_diag_variable(nm + flux_suffix[k] + el[e], units[e], flux_long[k]);
        }
      }
      // Mode 4 is left here only for groups with internal nitrogen, because the others were
      // changed to 1 above.
      if (g.settling == 3 || g.settling == 4) {
        id_vvel[i] = bgm_define_diag_variable(nm + "_vvel", "m/d", "vertical velocity");
      }
    }
  }
}

// Reads the settings into locals first, checks the counts, and only then fills the members and
// registers variables. The group variables come first, since the temperature step and the blank
// resuspension case work on the loaded records.
void bgm_phytoplankton_data_t::define(int32_t namlst) {
  int32_t num = 0, mpb = 0, nz = 0;
  // Full-size buffers, because the number of groups is not known until the group is read. Only the
  // first num entries are used; unlisted groups get settling mode 1 and no resuspension.
  std::vector<int32_t> the_phytos(max_groups, 0), settle(max_groups, 1);
  std::vector<double> resus(max_groups, 0.0), zones(max_zones, 0.0);
  std::string p_exc = "OGM_dop", p_mort = "OGM_pop", p1 = "PHS_frp", p2;
  std::string n_exc = "OGM_don", n_mort = "OGM_pon", n1 = "NIT_nit", n2 = "NIT_amm", n3, n4;
  std::string c_exc = "OGM_doc", c_mort = "OGM_poc", c_upt, do_upt = "OXY_oxy", si_exc, si_mort, si_upt;
  std::string dbase = "bgm_phyto_pars.nml", resus_link = "NCS_resus", particle_link;
  double fudge = 3240.0, rg = 0.0, rr = 0.0, ik = 100.0, mmax = 1000.0, rmin = 900.0, rmax = 1200.0;
  double th_g = 1.05, th_r = 1.05;
  bool extra_debug = false;
  diag_level = 10;
  extra_diag = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_phytoplankton",
                              {{"num_phytos", num},
                               {"the_phytos", std::span<int32_t>(the_phytos)},
                               {"settling", std::span<int32_t>(settle)},
                               {"resuspension", std::span<double>(resus)},
                               {"p_excretion_target_variable", p_exc},
                               {"p_mortality_target_variable", p_mort},
                               {"p1_uptake_target_variable", p1},
                               {"p2_uptake_target_variable", p2},
                               {"n_excretion_target_variable", n_exc},
                               {"n_mortality_target_variable", n_mort},
                               {"n1_uptake_target_variable", n1},
                               {"n2_uptake_target_variable", n2},
                               {"n3_uptake_target_variable", n3},
                               {"n4_uptake_target_variable", n4},
                               {"c_excretion_target_variable", c_exc},
                               {"c_mortality_target_variable", c_mort},
                               {"c_uptake_target_variable", c_upt},
                               {"do_uptake_target_variable", do_upt},
                               {"si_excretion_target_variable", si_exc},
                               {"si_mortality_target_variable", si_mort},
                               {"si_uptake_target_variable", si_upt},
                               {"dbase", dbase},
                               {"zerolimitfudgefactor", fudge},
                               {"extra_debug", extra_debug},
                               {"extra_diag", extra_diag},
                               {"do_mpb", mpb},
                               {"r_mpbg", rg},
                               {"r_mpbr", rr},
                               {"i_kmpb", ik},
                               {"mpb_max", mmax},
                               {"min_rho", rmin},
                               {"max_rho", rmax},
                               {"resus_link", resus_link},
                               {"n_zones", nz},
                               {"active_zones", std::span<double>(zones)},
                               {"diag_level", diag_level},
                               {"theta_mpb_growth", th_g},
                               {"theta_mpb_resp", th_r},
                               {"phyto_particle_link", particle_link}});
  // num later bounds iterator ranges and loops over the 256-entry buffers, so a negative or larger
  // value has to stop here.
  if (num < 0 || num > max_groups) {
    fail("num_phytos = " + std::to_string(num) + ", from 0 to " + std::to_string(max_groups) + " are allowed");
  }
  // The same holds for the zone list, which is copied up to this count.
  if (nz < 0 || nz > max_zones) {
    fail("n_zones = " + std::to_string(nz) + ", from 0 to " + std::to_string(max_zones) + " are allowed");
  }
  dtlim = fudge;
  // extra_debug implies extra_diag, which in turn sets the level to 10 whatever was read. This
  // must come before the load, which sizes and registers diagnostics by that level.
  if (extra_debug) extra_diag = true;
  if (extra_diag) diag_level = 10;
  // Needed before the load, where density-driven groups take their limits and starting value from
  // these two.
  min_rho = rmin;
  max_rho = rmax;
  do_mpb = mpb;
  r_mpbg = rg / sec_per_day;
  r_mpbr = rr / sec_per_day;
  i_kmpb = ik;
  mpb_max = mmax;
  theta_mpb_growth = th_g;
  theta_mpb_resp = th_r;
  // Cut to one entry per group; the loader also copies these values into the group records.
  resuspension.assign(resus.begin(), resus.begin() + num);
  n_zones = nz;
  if (n_zones > 0) active_zones.assign(zones.begin(), zones.begin() + n_zones);

  bgm_phytoplankton_load_params(dbase, num, the_phytos, settle, resuspension);

  {
    const size_t n = static_cast<size_t>(num_phytos);
    // The temperature routine works on parallel arrays, so the curve parameters are gathered from
    // the group records here and written back afterwards. Entry i belongs to phytos[i] in each
    // array.
    std::vector<double> theta(n), tstd(n), topt(n), tmax(n), atn(n), btn(n), ktn(n);
    std::vector<std::string> names(n);
    for (size_t i = 0; i < n; ++i) {
      theta[i] = phytos[i].theta_growth;
      tstd[i] = phytos[i].t_std;
      topt[i] = phytos[i].t_opt;
      tmax[i] = phytos[i].t_max;
      names[i] = phytos[i].p_name;
    }
    if (n > 0) bgm_util::bgm_bio_temp_function(num_phytos, theta, tstd, topt, tmax, atn, btn, ktn, names);
    for (size_t i = 0; i < n; ++i) {
      phytos[i].t_std = tstd[i];  // derived here when the table gives the curve's coefficients
      phytos[i].t_opt = topt[i];
      phytos[i].t_max = tmax[i];
      phytos[i].atn = atn[i];
      phytos[i].btn = btn[i];
      phytos[i].ktn = ktn[i];
    }
  }

  // Benthic algae are optional; the diagnostics further down depend on the same switch.
  if (do_mpb > 0) {
    id_mpb = bgm_define_sheet_variable("mpb", "mmol C/m2", "microphytobenthos biomass", {0.001, 0.001});
  }
  // Excretion and mortality targets: a blank name switches the term off.
  auto link = [](const std::string& name, bool& on, int32_t& id) {
    // A blank name leaves the id as it was, so the flag, not the id, tells whether the term is
    // active.
    on = !gen_string::is_blank(name);
    if (on) id = bgm_link(name, false);
  };
  link(p_exc, do_pexc, id_pexctarget);
  link(n_exc, do_nexc, id_nexctarget);
  link(c_exc, do_cexc, id_cexctarget);
  link(si_exc, do_siexc, id_siexctarget);
  link(p_mort, do_pmort, id_pmorttarget);
  link(n_mort, do_nmort, id_nmorttarget);
  link(c_mort, do_cmort, id_cmorttarget);
  link(si_mort, do_simort, id_simorttarget);

  // npup is the highest filled slot, not the number of names: with p1 blank and p2 given it is 2,
  // and p2 keeps its place in slot 1 of the array.
  npup = 0;
  if (!gen_string::is_blank(p1)) npup = 1;
  if (!gen_string::is_blank(p2)) npup = 2;
  do_puptake = npup > 0;
  if (do_puptake) {
    id_pupttarget[0] = bgm_link(p1, false);
    if (npup > 1) id_pupttarget[1] = bgm_link(p2, false);
  }
  const std::string* nn[4] = {&n1, &n2, &n3, &n4};
  // Works like npup for four names. The defaults fill n1 and n2, which gives 2; adding only n4
  // gives 4, so a source keeps its position even when an earlier one is blank.
  nnup = 0;
  for (int k = 0; k < 4; ++k) {
    if (!gen_string::is_blank(*nn[k])) nnup = k + 1;
  }
  do_nuptake = nnup > 0;
  for (int k = 0; k < nnup; ++k) id_nupttarget[k] = bgm_link(*nn[k], false);
  link(c_upt, do_cuptake, id_cupttarget);
  link(do_upt, do_douptake, id_doupttarget);
  link(si_upt, do_siuptake, id_siupttarget);

  id_psed_phy = bgm_define_diag_variable("set", "mmol C/m2/d", "phytoplankton sedimentation");
  id_d_res = bgm_define_sheet_diag_variable("res", "mmol C/m2/d", "phytoplankton resuspension");
  // Without a resuspension source the rates must be cleared in both places, because the loader has
  // already copied them into the group records.
  if (gen_string::is_blank(resus_link)) {
    id_l_resus = 0;
    for (double& r : resuspension) r = 0.0;
    for (auto& g : phytos) g.resuspension = 0.0;
  } else {
    id_l_resus = bgm_locate_sheet_variable(gen_string::trim_right(resus_link));
  }

  // These totals over the groups are registered at any diagnostic level, unlike the four below.
  id_chl = bgm_define_diag_variable("tchla", "ug/L", "total chlorophyll-a");
  id_tin = bgm_define_diag_variable("in", "mmol N/m3", "total phytoplankton nitrogen");
  id_tip = bgm_define_diag_variable("ip", "mmol P/m3", "total phytoplankton phosphorus");
  id_gpp = bgm_define_diag_variable("gpp", "mmol C/m3/d", "gross primary production");
  id_ncp = bgm_define_diag_variable("ncp", "mmol C/m3/d", "net community production");
  id_nup1 = bgm_define_diag_variable("upt_no3", "mmol N/m3/d", "nitrogen (NO3) uptake");
  id_nup2 = bgm_define_diag_variable("upt_nh4", "mmol N/m3/d", "nitrogen (NH4) uptake");
  id_nup4 = bgm_define_diag_variable("upt_n2", "mmol N/m3/d", "nitrogen (N2) uptake");
  id_pup = bgm_define_diag_variable("upt_po4", "mmol P/m3/d", "phosphate uptake");
  id_cup = bgm_define_diag_variable("upt_dic", "mmol C/m3/d", "carbon uptake");
  if (diag_level >= 10) {
    id_dpar = bgm_define_diag_variable("par", "W/m2", "photosynthetically active radiation");
    id_tphy = bgm_define_diag_variable("tphy", "mmol/m3", "total phytoplankton");
    id_ppr = bgm_define_diag_variable("ppr", "-", "phytoplankton p/r ratio (gross)");
    id_npr = bgm_define_diag_variable("npr", "-", "phytoplankton p/r ratio (net)");
  }
  if (do_mpb > 0) {
    id_d_mpb = bgm_define_sheet_diag_variable("mpb_ben", "mmol C/m2", "microphytobenthos density");
    id_d_bpp = bgm_define_sheet_diag_variable("mpb_gpp", "mmol C/m2/d", "benthic gross productivity");
    id_d_bcp = bgm_define_sheet_diag_variable("mpb_rsp", "mmol C/m2/d", "benthic phyto respiration");
    id_d_mpbv = bgm_define_sheet_diag_variable("mpb_swi", "mmol C/m2/d", "mpb vertical exchange");
  }
  // The bed zone and the surface light have one value per column and need the sheet lookup; the
  // other fields have one per layer.
  id_sedzone = bgm_locate_sheet_global("sed_zone");
  id_i_0 = bgm_locate_sheet_global("par_sf");
  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_extc = bgm_locate_global("extc_coef");
  id_dz = bgm_locate_global("layer_ht");
  id_dens = bgm_locate_global("density");
  id_par = bgm_locate_global("par");
}

}  // namespace bgm_phytoplankton
